#!/usr/bin/env bash
# Builds the Debian package of the programs: configures a Release build in build-package/ (or
# the folder given), builds it and runs CPack; prints the package's path. Extra arguments go to
# CMake (a release adds -DORVANDEL_RELEASE=ON and its key and addresses, see README "Releasing").
#   scripts/package.sh [BUILD-FOLDER] [-DNAME=VALUE...]
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-package
if [ $# -gt 0 ] && [[ $1 != -* ]]; then
  build=$1
  shift
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVANDEL_BUILD_TESTS=OFF \
  -DORVANDEL_BUILD_BENCH=OFF "$@" >/dev/null
cmake --build "$build"
(cd "$build" && cpack -G DEB >/dev/null)
ls -1t "$build"/orvandel_*.deb | head -n 1
