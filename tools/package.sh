#!/usr/bin/env bash
# package.sh [BUILD]: makes the Debian package of the built tree BUILD (by
# default ./build) from its install rules, in BUILD/package; prints its path.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
log=$build/package.log
rm -f "$build"/package/*.deb
(cd "$build" && cpack -G DEB > "$log" 2>&1) || { cat "$log"; exit 1; }
deb=$(ls "$build"/package/*.deb)
echo "$deb"
