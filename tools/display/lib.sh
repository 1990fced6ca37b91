# Helpers for display tests run by run.sh: start a program, find its windows,
# click in them and look at the screen. Every wait has a time limit; the
# program is ended when the script exits.
set -euo pipefail

DISPLAY_TEST_PID=""
DISPLAY_TEST_DIR=$(mktemp -d)
display_cleanup() {
  if [ -n "$DISPLAY_TEST_PID" ] && kill -0 "$DISPLAY_TEST_PID" 2>/dev/null; then kill "$DISPLAY_TEST_PID" || true; fi
  rm -rf "$DISPLAY_TEST_DIR"
}
trap display_cleanup EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }
step() { echo "-- $*"; }

# display_start PROGRAM [ARGS...]: in the background, with glibc's heap checks.
display_start() {
  env ${DISPLAY_TEST_PRELOAD:+LD_PRELOAD=$DISPLAY_TEST_PRELOAD} "$@" &
  DISPLAY_TEST_PID=$!
}

# Fails when the program has died.
display_alive() {
  kill -0 "$DISPLAY_TEST_PID" 2>/dev/null || { wait "$DISPLAY_TEST_PID" || fail "the program died (status $?)"; fail "the program ended"; }
}

# display_stop: ends the program and waits for it, asking no status.
display_stop() {
  kill "$DISPLAY_TEST_PID" 2>/dev/null || true
  wait "$DISPLAY_TEST_PID" 2>/dev/null || true
  DISPLAY_TEST_PID=""
}

# display_wait_exit SECONDS: waits for the program's end; its status is the return value.
display_wait_exit() {
  local i
  for ((i = 0; i < $1 * 10; i++)); do
    kill -0 "$DISPLAY_TEST_PID" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$DISPLAY_TEST_PID" 2>/dev/null && fail "the program did not end within $1 s"
  local status=0
  wait "$DISPLAY_TEST_PID" || status=$?
  DISPLAY_TEST_PID=""
  return "$status"
}

# display_until SECONDS WHAT COMMAND [ARGS...]: polls COMMAND every tenth of a
# second until it succeeds; fails naming WHAT when SECONDS pass first or the
# program dies meanwhile.
display_until() {
  local limit=$1 what=$2 i
  shift 2
  for ((i = 0; i < limit * 10; i++)); do
    "$@" >/dev/null 2>&1 && return 0
    if [ -n "${DISPLAY_TEST_PID:-}" ] && ! kill -0 "$DISPLAY_TEST_PID" 2>/dev/null; then
      "$@" >/dev/null 2>&1 && return 0
      display_alive
    fi
    sleep 0.1
  done
  "$@" >/dev/null 2>&1 && return 0
  fail "$what did not come within $limit s"
}

# display_window NAME [SECONDS]: the id of the visible window called NAME (a regular expression).
display_window() {
  # A search ends with an X error when a window goes away while it looks
  # (a dialog closing), so it is asked again until the time is up.
  local id i
  for ((i = 0; i < ${2:-30} * 10; i++)); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1) || true
    [ -n "$id" ] && { echo "$id"; return 0; }
    [ -n "${DISPLAY_TEST_PID:-}" ] && ! kill -0 "$DISPLAY_TEST_PID" 2>/dev/null && break
    sleep 0.1
  done
  display_alive
  fail "no window \"$1\""
}

# display_gone ID [SECONDS]: waits until the window is no longer visible.
display_gone() {
  local i
  for ((i = 0; i < ${2:-10} * 10; i++)); do
    xdotool search --onlyvisible --name '.*' | grep -qx "$1" || return 0
    sleep 0.1
  done
  fail "window $1 still shown"
}

# The visible windows, one id a line.
display_windows() { xdotool search --onlyvisible --name '.*' | sort; }

# display_new_window BEFORE [SECONDS]: the id of a visible window not in BEFORE (a list from display_windows).
display_new_window() {
  local i id
  sleep 0.3  # a tooltip that the click closed is gone by then
  for ((i = 0; i < ${2:-10} * 10; i++)); do
    id=$(comm -13 <(echo "$1") <(display_windows) | head -1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  display_alive
  fail "no new window appeared"
}

# display_geometry ID: sets X, Y, WIDTH and HEIGHT of the window.
display_geometry() { eval "$(xdotool getwindowgeometry --shell "$1")"; }

# display_click ID X Y [BUTTON]: a click at X, Y inside the window (button 1 left, 3 right).
display_click() {
  xdotool mousemove --window "$1" "$2" "$3" sleep 0.1 click "${4:-1}"
  sleep 0.3
}

# display_shot FILE: a screenshot of the whole screen.
display_shot() { import -window root "$1"; }

# display_colours FILE [GEOMETRY]: the number of different colours in the picture or in a part of it (WxH+X+Y).
display_colours() {
  if [ -n "${2:-}" ]; then convert "$1" -crop "$2" +repage -format %k info:; else convert "$1" -format %k info:; fi
}

# display_expect_content FILE MIN [GEOMETRY]: fails when the picture (or part) has fewer than MIN colours.
display_expect_content() {
  local n
  n=$(display_colours "$1" "${3:-}")
  [ "$n" -ge "$2" ] || fail "$1${3:+ at $3} looks blank ($n colours, want $2 or more)"
}
