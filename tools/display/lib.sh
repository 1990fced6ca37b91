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

# display_ms: the time in milliseconds; the limits of the waits below are
# times, however long each look takes.
display_ms() { echo $((${EPOCHREALTIME/./} / 1000)); }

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
  local end=$(($(display_ms) + $1 * 1000))
  while (($(display_ms) < end)); do
    kill -0 "$DISPLAY_TEST_PID" 2>/dev/null || break
    sleep 0.1 # between two looks
  done
  kill -0 "$DISPLAY_TEST_PID" 2>/dev/null && fail "the program did not end within $1 s"
  local status=0
  wait "$DISPLAY_TEST_PID" || status=$?
  DISPLAY_TEST_PID=""
  return "$status"
}

# display_poll SECONDS COMMAND [ARGS...]: polls COMMAND every tenth of a
# second until it succeeds; returns 1 when SECONDS pass first, fails when the
# program dies meanwhile.
display_poll() {
  local seconds=$1
  shift
  display_poll_ticks $((seconds * 10)) "$@"
}

# display_poll_ticks TICKS COMMAND [ARGS...]: display_poll in tenths of a second.
display_poll_ticks() {
  local end=$(($(display_ms) + $1 * 100))
  shift
  while (($(display_ms) < end)); do
    "$@" >/dev/null 2>&1 && return 0
    if [ -n "${DISPLAY_TEST_PID:-}" ] && ! kill -0 "$DISPLAY_TEST_PID" 2>/dev/null; then
      "$@" >/dev/null 2>&1 && return 0
      display_alive
    fi
    sleep 0.1 # between two looks
  done
  "$@" >/dev/null 2>&1
}

# display_until SECONDS WHAT COMMAND [ARGS...]: polls COMMAND until it
# succeeds; fails naming WHAT when SECONDS pass first or the program dies
# meanwhile.
display_until() {
  local limit=$1 what=$2
  shift 2
  display_poll "$limit" "$@" || fail "$what did not come within $limit s"
}

# display_window NAME [SECONDS]: the id of the visible window called NAME (a regular expression).
display_window() {
  # A search ends with an X error when a window goes away while it looks
  # (a dialog closing), so it is asked again until the time is up.
  local id end=$(($(display_ms) + ${2:-30} * 1000))
  while (($(display_ms) < end)); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1) || true
    [ -n "$id" ] && { echo "$id"; return 0; }
    [ -n "${DISPLAY_TEST_PID:-}" ] && ! kill -0 "$DISPLAY_TEST_PID" 2>/dev/null && break
    sleep 0.1 # between two looks
  done
  display_alive
  fail "no window \"$1\""
}

# The visible windows, one id a line. A search that meets an X error (a
# window going away while it looks) is made again; fails when none succeeds.
display_windows() {
  local ids i
  for ((i = 0; i < 50; i++)); do
    # No window found is a status 1 too, but says nothing on the error stream.
    ids=$(xdotool search --onlyvisible --name '.*' 2>"$DISPLAY_TEST_DIR/.search") ||
      [ ! -s "$DISPLAY_TEST_DIR/.search" ] && { [ -z "$ids" ] || sort <<<"$ids"; return 0; }
  done
  return 1
}

# display_hidden ID: the window is not visible (the search itself succeeded).
display_hidden() {
  local ids
  ids=$(display_windows) || return 1
  ! grep -qx "$1" <<<"$ids"
}

# display_gone ID [SECONDS]: waits until the window is no longer visible.
display_gone() {
  display_until "${2:-30}" "the end of window $1" display_hidden "$1"
}

# display_tooltip ID: the window is a tooltip.
display_tooltip() { xprop -id "$1" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q _NET_WM_WINDOW_TYPE_TOOLTIP; }

# display_new_window BEFORE [SECONDS]: the id of a visible window not in BEFORE
# (a list from display_windows); a tooltip does not count.
display_new_window() {
  display_poll "${2:-30}" display_new_window_is "$1" || { display_alive; fail "no new window appeared"; }
  echo "$display_new_id"
}

# display_click_until SECONDS WHAT ID X Y COMMAND [ARGS...]: the pointer moved
# onto X, Y in the window and clicked there until COMMAND succeeds (a menu
# that the click opens); each click is given a fifth of SECONDS to show its
# effect. For a button that a program shows only as the pointer moves over
# its place, which nothing on the screen tells; fails naming WHAT.
display_click_until() {
  local limit=$1 what=$2 id=$3 x=$4 y=$5 i
  shift 5
  for ((i = 0; i < 5; i++)); do
    xdotool mousemove --window "$id" "$((x - 2 + i % 2))" "$y" mousemove --window "$id" "$x" "$y" click 1
    display_poll_ticks $((limit * 2)) "$@" && return 0
  done
  fail "$what did not come within $limit s"
}

# display_double_click_until SECONDS WHAT ID X Y COMMAND [ARGS...]: a double
# click at X, Y in the window until COMMAND succeeds; each is given a fifth of
# SECONDS to show its effect. A busy machine can hold back the second click
# past the double-click time, so that the two count as single clicks, which
# a user would answer with another double click; fails naming WHAT.
display_double_click_until() {
  local limit=$1 what=$2 id=$3 x=$4 y=$5 i
  shift 5
  for ((i = 0; i < 5; i++)); do
    xdotool mousemove --window "$id" "$x" "$y" click --repeat 2 --delay 80 1
    display_poll_ticks $((limit * 2)) "$@" && return 0
  done
  fail "$what did not come within $limit s"
}

# display_new_window_is BEFORE [NAME]: a visible window not in BEFORE shows
# (no tooltip, never the root window), called NAME (a regular expression)
# where given; its id is left in display_new_id.
display_new_window_is() {
  local ids id
  if [ -n "${2:-}" ]; then
    ids=$(xdotool search --onlyvisible --name "$2" 2>/dev/null | sort) || return 1
  else
    ids=$(display_windows) || return 1
  fi
  display_root
  for id in $(comm -13 <(echo "$1") <(echo "$ids")); do
    [ "$id" = "$DISPLAY_TEST_ROOT" ] && continue
    display_tooltip "$id" || { display_new_id=$id; return 0; }
  done
  return 1
}

# display_root: sets DISPLAY_TEST_ROOT to the id of the screen's root window
# (in decimal, as xdotool gives ids).
display_root() {
  [ -n "${DISPLAY_TEST_ROOT:-}" ] ||
    DISPLAY_TEST_ROOT=$(($(xwininfo -root | sed -n 's/.*Window id: \(0x[0-9a-f]*\).*/\1/p')))
}

# display_new_box BEFORE NAME [SECONDS]: the id of the window called NAME (a
# regular expression) that was not in BEFORE (a list from display_windows
# taken before the step that opens it), once it is shown and has the
# keyboard, as the program (or the window manager) gives it to a new box:
# what is typed next reaches it.
display_new_box() {
  local limit=${3:-30}
  display_poll "$limit" display_new_window_is "$1" "$2" || { display_alive; fail "no new window \"$2\" within $limit s"; }
  local id=$display_new_id
  display_focus "$id" "$limit"
  echo "$id"
}

# display_no_window NAME SECONDS WHY: fails with WHY when a window called NAME
# (a regular expression) shows within SECONDS. What does not come cannot be
# seen: the caller gives the time it would take.
display_no_window() {
  local end=$(($(display_ms) + $2 * 1000))
  while (($(display_ms) < end)); do
    xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 && fail "$3"
    sleep 0.1 # between two looks
  done
}

# display_geometry ID: sets X, Y, WIDTH and HEIGHT of the window, X and Y
# where it stands on the screen (under a window manager, inside its frame;
# xdotool's geometry is off there by the frame's title).
display_geometry() {
  local info
  info=$(xwininfo -id "$1" 2>/dev/null) || return 1
  X=$(sed -n 's/^ *Absolute upper-left X: *//p' <<<"$info")
  Y=$(sed -n 's/^ *Absolute upper-left Y: *//p' <<<"$info")
  WIDTH=$(sed -n 's/^ *Width: *//p' <<<"$info")
  HEIGHT=$(sed -n 's/^ *Height: *//p' <<<"$info")
}

# display_click ID X Y [BUTTON]: a click at X, Y inside the window (button 1
# left, 3 right). It does not wait for the click's effect: the caller waits
# for what it needs (display_focus for the keys, a window, the screen).
display_click() {
  xdotool mousemove --window "$1" "$2" "$3" click "${4:-1}"
}

# display_hover SECONDS WHAT ID X Y COMMAND [ARGS...]: the pointer to X, Y in
# the window, nudged by a pixel now and then, until COMMAND succeeds (a hover
# shown, a submenu that opens on hover); fails naming WHAT when SECONDS pass
# first. Moves that come at once may reach the program as one: the nudges
# give it more until it has seen the pointer there.
display_hover() {
  local limit=$1 what=$2 id=$3 x=$4 y=$5 i
  shift 5
  for ((i = 0; i < limit * 2; i++)); do
    xdotool mousemove --window "$id" "$((x + i % 2))" "$y"
    display_poll_ticks 5 "$@" && return 0
  done
  fail "$what did not come within $limit s"
}

# display_pointer_away: the pointer to the screen's bottom right corner, over
# no window of the tests: keys then go where the keyboard is, never to a
# window for being under the pointer (as without a window manager they do
# while the keyboard is on the root window).
display_pointer_away() { xdotool mousemove 1279 1023; }

# display_focused ID: the window has the keyboard.
display_focused() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }

# display_focus ID [SECONDS]: waits until the window has the keyboard (after a
# click into it, or as a program gives it to its new window).
display_focus() { display_until "${2:-30}" "the keyboard in window $1" display_focused "$1"; }

# display_closed ID OWNER [SECONDS]: waits until the window ID (a dialog, box
# or viewer just answered or closed) has gone and OWNER, the window it was
# opened over, has the keyboard back, as the program (or the window manager)
# gives it back: what is typed next reaches OWNER, which is enabled again.
display_closed() {
  display_gone "$1" "${3:-30}"
  display_focus "$2" "${3:-30}"
}

# display_close ID OWNER KEY...: the KEYs typed into the window ID once it has
# the keyboard, then display_closed ID OWNER: for a dialog, box or viewer
# that the keys close, when the next keys go to OWNER.
display_close() {
  local id=$1 owner=$2
  shift 2
  display_focus "$id"
  xdotool key "$@"
  display_closed "$id" "$owner"
}

# display_delete_window ID: asks the window to close as a window manager's
# close button does (a WM_DELETE_WINDOW message), with or without one.
display_delete_window() {
  [ -x "${DISPLAY_DELETE_WINDOW:-}" ] || fail "display_delete_window is not built"
  "$DISPLAY_DELETE_WINDOW" "$1"
}

# display_destroy_window ID: destroys the window as another client of the
# display may (XDestroyWindow); its program is not told and goes on running.
display_destroy_window() {
  [ -x "${DISPLAY_DELETE_WINDOW:-}" ] || fail "display_delete_window is not built"
  "$DISPLAY_DELETE_WINDOW" --destroy "$1"
}

# display_print_service QUEUE: a print service of the test's own with the
# queue QUEUE runs until the script ends; the programs started afterwards
# print to it, and DISPLAY_PRINT_OUTPUT names the PDF its jobs go to.
# Returns 1 (saying why) where no print service can run.
display_print_service() {
  [ -x "${DISPLAY_PRINT_SERVICE:-}" ] || { echo "no print service: display_print_service is not built"; return 1; }
  local line
  coproc DISPLAY_TEST_PRINT { exec "$DISPLAY_PRINT_SERVICE" "$1"; }
  while read -r -t 120 line <&"${DISPLAY_TEST_PRINT[0]}"; do
    case $line in
      ready) return 0 ;;
      unavailable:*) echo "no print service: ${line#unavailable: }"; return 1 ;;
      OUTPUT=*) DISPLAY_PRINT_OUTPUT=${line#OUTPUT=} ;;
      *=*) export "${line?}" ;;
    esac
  done
  echo "no print service: it did not start within 120 s"
  return 1
}

# display_shot FILE: a screenshot of the whole screen.
display_shot() { import -window root "$1"; }

# display_sum FILE [GEOMETRY]: a checksum of the picture's pixels or of a part (WxH+X+Y).
display_sum() {
  if [ -n "${2:-}" ]; then convert "$1" -crop "$2" +repage -format %# info:; else convert "$1" -format %# info:; fi
}

# display_shot_until SECONDS WHAT FILE COMMAND [ARGS...]: takes the screen as
# FILE until COMMAND, which looks at FILE, succeeds; fails naming WHAT when
# SECONDS pass first. FILE is left holding the screen that passed.
display_shot_until() {
  local limit=$1 what=$2 file=$3
  shift 3
  display_until "$limit" "$what" display_shot_and "$file" "$@"
}
display_shot_and() { display_shot "$1" && "${@:2}"; }

# display_sum_is FILE GEOMETRY SUM / display_sum_not FILE GEOMETRY SUM: the
# part of the picture has (has not) the checksum SUM; GEOMETRY "" for all of it.
display_sum_is() { [ "$(display_sum "$1" "$2")" = "$3" ]; }
display_sum_not() { [ "$(display_sum "$1" "$2")" != "$3" ]; }

# display_changes SECONDS WHAT FILE GEOMETRY SUM: waits until the screen's
# part (GEOMETRY, "" for all) differs from SUM; the screen is left in FILE.
display_changes() { display_shot_until "$1" "$2" "$3" display_sum_not "$3" "$4" "$5"; }

# display_settles SECONDS WHAT FILE [GEOMETRY]: waits until two screenshots in
# a row show the part (or all of the screen) alike: what was drawing has
# drawn. The screen is left in FILE.
display_settles() {
  local limit=$1 what=$2 file=$3 geometry=${4:-} last="" now end=$(($(display_ms) + $1 * 1000))
  while (($(display_ms) < end)); do
    display_shot "$file"
    now=$(display_sum "$file" "$geometry")
    [ "$now" = "$last" ] && return 0
    last=$now
    [ -n "${DISPLAY_TEST_PID:-}" ] && display_alive
    sleep 0.25 # between two looks
  done
  fail "$what did not settle within $limit s"
}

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
display_has_content() { [ "$(display_colours "$1" "${3:-}")" -ge "$2" ]; }

# display_wait_content SECONDS FILE MIN [GEOMETRY]: takes the screen as FILE
# until it (or its part) has MIN colours or more; fails as
# display_expect_content does when SECONDS pass first.
display_wait_content() {
  local limit=$1
  shift
  display_poll "$limit" display_shot_and "$1" display_has_content "$@" || true
  display_expect_content "$@"
}
