#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks that a desktop gets what it needs: both
# programs, the menu entry naming the installed program and icon, the icon in every size, the
# program data folder with every file of resources/data, the manual pages, the completion, the
# AppStream metadata, and first-start files that fill a fresh data folder: the installed
# orvandel-cli, run on empty folders, must end with the zones and the dictionaries.
set -euo pipefail
build=$1
source_dir=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

fail() {
  echo "install check: $*" >&2
  exit 1
}
for program in orvandel orvandel-cli; do
  [ -x "$prefix/bin/$program" ] || fail "bin/$program missing"
done
entry=$prefix/share/applications/orvandel.desktop
[ -f "$entry" ] || fail "no desktop entry"
grep -qx 'Exec=orvandel' "$entry" || fail "the entry does not start orvandel"
grep -qx 'Icon=orvandel' "$entry" || fail "the entry names no orvandel icon"
grep -qx 'Type=Application' "$entry" || fail "the entry is no application"
[ -f "$prefix/share/icons/hicolor/scalable/apps/orvandel.svg" ] || fail "no scalable icon"
for size in 16 24 32 48 64 128 256; do
  png=$prefix/share/icons/hicolor/${size}x${size}/apps/orvandel.png
  [ -f "$png" ] || fail "no ${size}px icon"
  # The PNG header holds the width and height as 32-bit big-endian numbers at bytes 16 and 20.
  dims=$(od -An -tu1 -j16 -N8 "$png" | tr -s ' ' | sed 's/^ //')
  expected="0 0 $((size / 256)) $((size % 256)) 0 0 $((size / 256)) $((size % 256))"
  [ "$dims" = "$expected" ] || fail "the ${size}px icon is not ${size}x${size} ($dims)"
done
[ -d "$prefix/share/orvandel" ] || fail "no share/orvandel"
(cd "$source_dir/resources/data" && find . -type f ! -name .gitkeep) | while read -r file; do
  [ -f "$prefix/share/orvandel/$file" ] || fail "share/orvandel/$file missing"
done
for file in share/man/man1/orvandel.1 share/man/man1/orvandel-cli.1 \
  share/bash-completion/completions/orvandel-cli; do
  [ -f "$prefix/$file" ] || fail "$file missing"
done
ls "$prefix"/share/metainfo/*.metainfo.xml >/dev/null 2>&1 || fail "no AppStream metadata"

"$source_dir/tests/install/check-first-start.sh" "$prefix/bin/orvandel-cli" ||
  fail "the installed program does not fill a fresh data folder"
echo "install check: ok"
