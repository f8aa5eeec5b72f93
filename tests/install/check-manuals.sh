#!/usr/bin/env bash
# The manual pages and the bash completion against the program itself: every command that
# "orvandel-cli help" lists has its entry in orvandel-cli(1) and is offered by the completion,
# no page lists a command the program lacks, both pages render with man, and --zones offers the
# zones of the data folder in use.
# Usage: check-manuals.sh PATH-TO-orvandel-cli MAN-FOLDER COMPLETION-SCRIPT
set -euo pipefail
cli=$1
man_dir=$2
completion=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "manuals: $*" >&2
  exit 1
}

commands=$("$cli" help | sed -n 's/^  \([a-z][a-z-]*\).*/\1/p')
[ -n "$commands" ] || fail "orvandel-cli help lists no commands"
for page in orvandel orvandel-cli; do
  listed=$(grep -A1 '^\.TP' "$man_dir/$page.1" | sed -n 's/^\\fB\([a-z][a-z-]*\).*/\1/p')
  [ "$listed" = "$commands" ] ||
    fail "$page.1 lists \"$(echo $listed)\", orvandel-cli help \"$(echo $commands)\""
  MANWIDTH=80 man -l "$man_dir/$page.1" >"$work/$page.txt" 2>"$work/$page.err" ||
    fail "man -l $page.1: $(cat "$work/$page.err")"
  [ ! -s "$work/$page.err" ] || fail "man -l $page.1 warns: $(cat "$work/$page.err")"
  grep -q "orvandel-cli update" "$work/$page.txt" || grep -q "update \[--folder" "$work/$page.txt" ||
    fail "$page.1 renders without its commands"
done

# Completion, with the programs of this build first on the path.
mkdir -p "$work/bin"
ln -s "$(readlink -f "$cli")" "$work/bin/orvandel-cli"
complete_words() {
  PATH=$work/bin:$PATH bash -c '
    source "$1"; shift
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
    _orvandel_cli
    printf "%s\n" "${COMPREPLY[@]}"' completion "$completion" "$@"
}
offered=$(complete_words orvandel-cli "")
for command in $commands; do
  grep -qx "$command" <<<"$offered" || fail "the completion does not offer \"$command\""
done
complete_words orvandel-cli generate --mo | grep -qx -- --mode || fail "no --mode after generate"
complete_words orvandel-cli generate --mode d | grep -qx dictionaries ||
  fail "no values of --mode"
data=(--data-dir "$work/data" --config-dir "$work/config")
"$cli" "${data[@]}" zones add .zzq --selected 0 >/dev/null
zones=$(complete_words orvandel-cli "${data[@]}" generate --zones .com,.zz)
grep -qx ".com,.zzq" <<<"$zones" || fail "--zones does not offer the data folder's zones: $zones"
echo "manuals: ok ($(echo $commands))"
