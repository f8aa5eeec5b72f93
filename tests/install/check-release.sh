#!/usr/bin/env bash
# A release build is refused while the update key or an address is a placeholder, and accepted
# with a key and addresses of its own (configure only, tests and benchmarks off).
set -euo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
configure() {
  cmake -S "$source_dir" -B "$work/build" -G Ninja -DORVANDEL_BUILD_TESTS=OFF \
    -DORVANDEL_BUILD_BENCH=OFF -DORVANDEL_BUILD_UI=OFF -DORVANDEL_RELEASE=ON "$@" >"$work/out.txt" 2>&1
}
if configure; then
  echo "release check: a release with the placeholders was configured" >&2
  exit 1
fi
grep -q "ORVANDEL_UPDATE_PUBLIC_KEY is the placeholder" "$work/out.txt" || {
  cat "$work/out.txt" >&2
  exit 1
}
rm -rf "$work/build"
configure -DORVANDEL_UPDATE_PUBLIC_KEY=RWQreleasekey \
  -DORVANDEL_CHECKIN_URL='https://updates.orvandel.org/update/update.xml?build=%d' \
  -DORVANDEL_NEWS_FEED_URL=https://www.orvandel.org/news.xml \
  -DORVANDEL_BANNER_URL=https://www.orvandel.org/bannerinfo.xml \
  -DORVANDEL_VENDOR_SITE=https://www.orvandel.org -DORVANDEL_HOME_PAGE=https://www.orvandel.org/ || {
  cat "$work/out.txt" >&2
  exit 1
}
echo "release check: ok"
