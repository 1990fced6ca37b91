# Sourced by display tests after lib.sh: a window manager (openbox) on the
# test's display, ended with the script, and checks of what it makes of a
# dialog. Skips the test (77) when openbox is missing.
DISPLAY_TEST_WM_PID=""
display_wm_cleanup() {
  if [ -n "$DISPLAY_TEST_WM_PID" ] && kill -0 "$DISPLAY_TEST_WM_PID" 2>/dev/null; then kill "$DISPLAY_TEST_WM_PID" || true; fi
  display_cleanup
}
trap display_wm_cleanup EXIT

# The window manager has taken the screen: it names itself on the root window.
wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; }

# display_start_wm: starts openbox with its own settings and waits until it runs.
display_start_wm() {
  command -v openbox >/dev/null || { echo "skipped: openbox is not installed"; exit 77; }
  command -v xprop >/dev/null || { echo "skipped: xprop is not installed"; exit 77; }
  openbox --sm-disable >"$DISPLAY_TEST_DIR/openbox.log" 2>&1 &
  DISPLAY_TEST_WM_PID=$!
  display_until 20 "openbox" wm_running
}

# wm_frame ID: sets FX, FY, FW and FH to the window's place and size with the
# frame the window manager gave it.
wm_frame() {
  display_geometry "$1"
  local extents l r t b
  extents=$(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= //p')
  IFS=', ' read -r l r t b <<<"${extents:-0, 0, 0, 0}"
  FX=$((X - l)) FY=$((Y - t)) FW=$((WIDTH + l + r)) FH=$((HEIGHT + t + b))
}

# wm_expect_on_screen ID WHAT: fails unless the window with its frame lies wholly on the 1280 x 1024 screen.
wm_expect_on_screen() {
  wm_frame "$1"
  echo "   $2: ${FW}x${FH} at $FX,$FY"
  [ "$FX" -ge 0 ] && [ "$FY" -ge 0 ] && [ $((FX + FW)) -le 1280 ] && [ $((FY + FH)) -le 1024 ] ||
    fail "$2 is not wholly on the screen (${FW}x${FH} at $FX,$FY)"
}

# wm_done: returns once the window manager has handled the requests sent
# before (it handles them in order; a change of the number of desktops is
# one it answers on the root window).
wm_desktops() { xprop -root _NET_NUMBER_OF_DESKTOPS 2>/dev/null | grep -q "= $1\$"; }
wm_done() {
  local n
  n=$(xprop -root _NET_NUMBER_OF_DESKTOPS | sed -n 's/.*= //p')
  n=$((n == 4 ? 3 : 4))
  xdotool set_num_desktops "$n"
  display_until 10 "the window manager's answer" wm_desktops "$n"
}

# wm_shown ID: the window is mapped and in the normal state (not minimised).
wm_shown() {
  xwininfo -id "$1" 2>/dev/null | grep -q "IsViewable" || return 1
  xprop -id "$1" WM_STATE 2>/dev/null | grep -q "window state: Normal" || return 1
  ! xprop -id "$1" _NET_WM_STATE 2>/dev/null | grep -q "_NET_WM_STATE_HIDDEN"
}

# wm_expect_dialog ID OWNER WHAT: the window is a dialog over OWNER (its
# transient parent) that asks for neither minimise nor maximise (its Motif
# functions and decorations), which the window manager does not offer to
# maximise; and a minimise asked of the window manager leaves it and OWNER shown.
# (openbox keeps "minimise" among a dialog's allowed actions whatever the
# hints say; the program shows both windows again.)
wm_expect_dialog() {
  local id=$1 owner=$2 what=$3 props motif functions decorations
  props=$(xprop -id "$id" _NET_WM_WINDOW_TYPE WM_TRANSIENT_FOR _MOTIF_WM_HINTS _NET_WM_ALLOWED_ACTIONS)
  echo "$props" | sed 's/^/   /'
  echo "$props" | grep "_NET_WM_WINDOW_TYPE" | grep -q "_NET_WM_WINDOW_TYPE_DIALOG" || fail "$what is no dialog window"
  [ "$(echo "$props" | sed -n 's/^WM_TRANSIENT_FOR.*# //p')" = "$(printf '0x%x' "$owner")" ] ||
    fail "$what does not stand over its program's window $(printf '0x%x' "$owner")"
  motif=$(echo "$props" | sed -n 's/^_MOTIF_WM_HINTS.*= //p')
  [ -n "$motif" ] || fail "$what has no Motif hints"
  IFS=', ' read -r _ functions decorations _ <<<"$motif"
  (((functions & 1) == 0 && (functions & 0x18) == 0)) || fail "$what allows minimise or maximise ($motif)"
  (((decorations & 1) == 0 && (decorations & 0x60) == 0)) || fail "$what asks for minimise or maximise buttons ($motif)"
  echo "$props" | grep "_NET_WM_ALLOWED_ACTIONS" | grep -q "MAXIMIZE" && fail "$what can be maximised"
  xdotool windowminimize "$id"
  wm_done
  display_until 10 "$what shown again after a minimise" wm_shown "$id"
  display_until 10 "the window under $what shown again after a minimise" wm_shown "$owner"
}

# wm_framed ID: the window manager has taken the window: it is shown, with
# its frame and the actions it allows on it.
wm_framed() {
  wm_shown "$1" || return 1
  xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | grep -q "= " || return 1
  xprop -id "$1" _NET_WM_ALLOWED_ACTIONS 2>/dev/null | grep -q "= "
}

# wm_ready ID WHAT SHOT: waits until the window manager has framed the
# window, it shows its content and its frame is still on the screen (placed
# and drawn); the screen is left in SHOT.
wm_ready() {
  display_until 30 "$2 framed by the window manager" wm_framed "$1"
  display_geometry "$1"
  display_wait_content 30 "$3" 3 "${WIDTH}x${HEIGHT}+$X+$Y"
  wm_frame "$1"
  display_settles 30 "$2" "$3" "${FW}x${FH}+$((FX < 0 ? 0 : FX))+$((FY < 0 ? 0 : FY))"
}

# wm_open_help MAIN TITLE SHOT: F1 in the program's window MAIN opens the
# help viewer called TITLE (a regular expression); waits until it is ready,
# with the screen taken as SHOT, and fails unless it lies wholly on the
# screen. Its id is left in WM_HELP.
wm_open_help() {
  display_focus "$1"
  xdotool key F1
  WM_HELP=$(display_window "$2" 10)
  wm_ready "$WM_HELP" "the help viewer" "$3"
  wm_expect_on_screen "$WM_HELP" "the help viewer"
}

# wm_check_dialog ID OWNER WHAT SHOT: wm_expect_dialog once the dialog is
# ready, with the screen taken as SHOT.png before and SHOT-after-minimise.png
# after; the keys back to the dialog (as a click on it gives them) for the
# answer that closes it.
wm_check_dialog() {
  wm_ready "$1" "$3" "$4.png"
  wm_expect_dialog "$1" "$2" "$3"
  display_shot "$4-after-minimise.png"
  xdotool windowactivate --sync "$1" 2>/dev/null || true
  display_focus "$1"
}
