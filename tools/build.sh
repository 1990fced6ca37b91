#!/usr/bin/env bash
# build.sh DIR [--target TARGET] [cmake options...]: configures the tree in
# DIR and builds all of it, or TARGET and what it needs; with Ninja and ccache
# where they are installed. BUILD_JOBS sets how many compile at once (all
# processors by default).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=$1; shift
target=()
if [ "${1:-}" = --target ]; then target=(--target "$2"); shift 2; fi
jobs=${BUILD_JOBS:-$(nproc)}
options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
# A folder keeps the generator it was first configured with.
if [ ! -f "$top/$dir/CMakeCache.txt" ] && command -v ninja >/dev/null; then
  options+=(-G Ninja)
fi
if command -v ccache >/dev/null; then
  options+=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  # What ccache needs to cache files compiled with a precompiled header.
  export CCACHE_SLOPPINESS=pch_defines,time_macros
fi
cmake -S "$top" -B "$top/$dir" "${options[@]}" "$@" > "$top/$dir.configure.log" 2>&1 \
  || { cat "$top/$dir.configure.log"; exit 1; }
cmake --build "$top/$dir" -j "$jobs" "${target[@]}"
