#!/usr/bin/env bash
# Builds the Debian package from a build folder and unpacks it into a scratch root, as dpkg
# would install it: the package must name its library dependencies, hold both programs, the
# menu entry, the icons, the manual pages, the completion and the AppStream metadata, and its
# CLI must fill a fresh data folder.
# Usage: check-package.sh BUILD-FOLDER SOURCE-FOLDER
set -euo pipefail
build=$1
source_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "package check: $*" >&2
  exit 1
}
(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.txt" 2>&1) ||
  fail "cpack failed: $(cat "$work/cpack.txt")"
deb=$(ls "$work"/out/orvandel_*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
for library in libqt6core6 libqt6widgets6 libqt6webenginewidgets6 libsqlite3-0 libc-ares2 \
  libsodium23; do
  grep -q "$library" <<<"$depends" || fail "Depends names no $library: $depends"
done
dpkg-deb -f "$deb" Recommends | grep -q xdg-utils || fail "xdg-utils is not recommended"

root=$work/root
dpkg-deb -x "$deb" "$root"
for file in usr/bin/orvandel usr/bin/orvandel-cli usr/share/applications/orvandel.desktop \
  usr/share/icons/hicolor/scalable/apps/orvandel.svg usr/share/icons/hicolor/48x48/apps/orvandel.png \
  usr/share/man/man1/orvandel.1 usr/share/man/man1/orvandel-cli.1 \
  usr/share/bash-completion/completions/orvandel-cli usr/share/orvandel/updates/Domain.upd; do
  [ -e "$root/$file" ] || fail "$file is not in the package"
done
ls "$root"/usr/share/metainfo/*.metainfo.xml >/dev/null 2>&1 || fail "no AppStream metadata"
"$source_dir/tests/install/check-first-start.sh" "$root/usr/bin/orvandel-cli" ||
  fail "the packaged program does not fill a fresh data folder"
echo "package check: ok ($(basename "$deb"))"
