#!/usr/bin/env bash
# run.sh SCRIPT [ARGS...] | run.sh PROGRAM [ARGS...]
# Runs a test on a real X display of its own (Xvfb, 1280x1024x24). A script
# (*.sh) drives its program through lib.sh, which starts the program with
# glibc's heap checks; any other command is the program itself and runs with
# them directly. Exits 77 (skipped) when Xvfb or xdotool is missing.
set -euo pipefail
for tool in xvfb-run xauth xdotool import; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
here=$(cd "$(dirname "$0")" && pwd)
export DISPLAY_TEST_LIB=$here/lib.sh
export QT_QPA_PLATFORM=xcb
# Window titles and texts in UTF-8 whatever the caller's locale.
export LC_ALL=C.UTF-8
: "${GLIBC_TUNABLES:=glibc.malloc.check=3}"
export GLIBC_TUNABLES
preload=""
for lib in /lib/*/libc_malloc_debug.so.0 /usr/lib/*/libc_malloc_debug.so.0; do
  [ -e "$lib" ] && { preload=$lib; break; }
done
export DISPLAY_TEST_PRELOAD=$preload
err=$(mktemp)
trap 'rm -f "$err"' EXIT
status=0
if [[ $1 == *.sh ]]; then
  xvfb-run -a -e "$err" -s "-screen 0 1280x1024x24 -nolisten tcp" bash "$@" || status=$?
else
  xvfb-run -a -e "$err" -s "-screen 0 1280x1024x24 -nolisten tcp" env ${preload:+LD_PRELOAD=$preload} "$@" || status=$?
fi
[ "$status" -eq 0 ] || { echo "--- Xvfb:"; cat "$err"; }
exit "$status"
