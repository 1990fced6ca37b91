#!/usr/bin/env bash
# run.sh SCRIPT [ARGS...] | run.sh PROGRAM [ARGS...]
# Runs a test on a real X display of its own: an Xvfb (1280x1024x24) that
# picks a free display number itself (-displayfd) and does not reset when its
# last client leaves (-noreset), so a program started again at once finds it.
# The server has an X authority of its own; ctest starts this through
# tools/test_env.sh, which gives the test a home of its own. A script (*.sh)
# drives its program through lib.sh, which starts the program with glibc's
# heap checks; any other command is the program itself and runs with them
# directly. Exits 77 (skipped) when
# Xvfb or xdotool is missing.
set -euo pipefail
for tool in Xvfb xauth xdotool import mcookie; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
here=$(cd "$(dirname "$0")" && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/display-test.XXXXXX")
server=""
cleanup() {
  if [ -n "$server" ] && kill -0 "$server" 2>/dev/null; then
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# The server takes any cookie of its authority file; the client's entry is
# written once the display number is known.
cookie=$(mcookie)
xauth -q -f "$work/server.auth" add :0 . "$cookie" 2>/dev/null
export XAUTHORITY=$work/client.auth
: >"$XAUTHORITY"

: >"$work/displayfd"
Xvfb -displayfd 9 -noreset -nolisten tcp -auth "$work/server.auth" -screen 0 1280x1024x24 \
  9>"$work/displayfd" >"$work/xvfb.log" 2>&1 &
server=$!
# The server writes its number once it takes connections: up to 60 s on a
# busy machine.
number=""
end=$((SECONDS + 60))
while ((SECONDS < end)); do
  number=$(head -n 1 "$work/displayfd" 2>/dev/null | tr -dc 0-9) || true
  [ -n "$number" ] && break
  kill -0 "$server" 2>/dev/null || break
  sleep 0.05 # between two looks
done
if [ -z "$number" ]; then
  echo "FAIL: Xvfb did not start within 60 s"
  cat "$work/xvfb.log"
  exit 1
fi
export DISPLAY=:$number
xauth -q add "$DISPLAY" . "$cookie"

export DISPLAY_TEST_LIB=$here/lib.sh
export QT_QPA_PLATFORM=xcb
# Window titles and texts in UTF-8 whatever the caller's locale.
export LC_ALL=C.UTF-8
unset LANGUAGE
: "${GLIBC_TUNABLES:=glibc.malloc.check=3}"
export GLIBC_TUNABLES
preload=""
for lib in /lib/*/libc_malloc_debug.so.0 /usr/lib/*/libc_malloc_debug.so.0; do
  [ -e "$lib" ] && { preload=$lib; break; }
done
export DISPLAY_TEST_PRELOAD=$preload

status=0

if [[ $1 == *.sh ]]; then
  bash "$@" || status=$?
else
  env ${preload:+LD_PRELOAD=$preload} "$@" || status=$?
fi
if [ "$status" -ne 0 ] && [ "$status" -ne 77 ]; then
  echo "--- Xvfb on $DISPLAY:"
  cat "$work/xvfb.log"
fi
exit "$status"
