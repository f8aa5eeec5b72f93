#!/usr/bin/env bash
# Refuses a release whose update key is the placeholder built in by default or whose service
# addresses still name the placeholder host (*.example). CMake runs it when configuring with
# -DORVANDEL_RELEASE=ON; by hand it checks a configured build folder:
#   scripts/release-check.sh BUILD-FOLDER
#   scripts/release-check.sh KEY CHECKIN-URL NEWS-FEED-URL BANNER-URL VENDOR-SITE HOME-PAGE
set -uo pipefail

# The key whose secret half was not kept (src/online/CMakeLists.txt).
placeholder_key=RWQJiKOOxMVPJZnOogcx6KQu412TmgkJuG/nFmVaX4+5iQhqU6jzqHwb
names=(ORVANDEL_UPDATE_PUBLIC_KEY ORVANDEL_CHECKIN_URL ORVANDEL_NEWS_FEED_URL
  ORVANDEL_BANNER_URL ORVANDEL_VENDOR_SITE ORVANDEL_HOME_PAGE)

if [ $# -eq 1 ] && [ -d "$1" ]; then
  cache=$1/CMakeCache.txt
  [ -f "$cache" ] || { echo "release check: no $cache" >&2; exit 2; }
  values=()
  for name in "${names[@]}"; do
    values+=("$(sed -n "s/^$name:[A-Z]*=//p" "$cache")")
  done
  set -- "${values[@]}"
fi
if [ $# -ne ${#names[@]} ]; then
  sed -n '2,7s/^# \{0,1\}//p' "$0" >&2
  exit 2
fi

failed=0
refuse() {
  echo "release check: $*" >&2
  failed=1
}
values=("$@")
key=${values[0]}
if [ -z "$key" ] || [ "$key" = "$placeholder_key" ]; then
  refuse "ORVANDEL_UPDATE_PUBLIC_KEY is the placeholder key; set the release key (README, \"Signing a package\")"
fi
for i in 1 2 3 4 5; do
  address=${values[$i]}
  host=${address#*://}
  host=${host%%/*}
  host=${host%%:*}
  case "$host" in
    "" | *.example | example | *.example.)
      refuse "${names[$i]} still names the placeholder address \"$address\"" ;;
  esac
done
[ $failed -eq 0 ] && echo "release check: ok"
exit $failed
