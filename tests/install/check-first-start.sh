#!/usr/bin/env bash
# Runs an installed orvandel-cli on a fresh data folder, as someone who installed the program
# does on the first day: "update" must bring the shipped zones and dictionaries, so that
# "zones list" shows at least 60 zones and the dictionaries mode finds words.
# Usage: check-first-start.sh PATH-TO-orvandel-cli
set -euo pipefail
cli=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
run() {
  "$cli" --config-dir "$work/config" --data-dir "$work/data" "$@"
}
fail() {
  echo "first start: $*" >&2
  exit 1
}

run update >"$work/update.txt" 2>&1 || fail "update failed: $(cat "$work/update.txt")"
zones=$(run zones list | wc -l)
[ "$zones" -ge 60 ] || fail "$zones zones after update (want at least 60): $(cat "$work/update.txt")"
generated=$(run generate --mode dictionaries --text 'sun*' --zones .com | tail -n 1)
count=${generated//[!0-9]/}
[ "${count:-0}" -gt 0 ] || fail "the dictionaries are empty: \"$generated\""
echo "first start: $zones zones, $generated"
