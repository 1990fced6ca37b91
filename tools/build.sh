#!/usr/bin/env bash
# build.sh DIR [cmake options...]: configures and builds the whole tree in DIR.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=$1; shift
jobs=$(nproc)
cmake -S "$top" -B "$top/$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" > "$top/$dir.configure.log" 2>&1 \
  || { cat "$top/$dir.configure.log"; exit 1; }
cmake --build "$top/$dir" -j "$jobs"
