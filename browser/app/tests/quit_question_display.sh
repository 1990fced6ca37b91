# tskrd32 on a real display with a window manager (openbox): a slide show
# made by dragging a thumbnail into the strip is offered for saving on every
# way out, one row each: Ctrl+Q, File > Quit, Alt+F4 and the frame's close
# box. Yes and then Cancel in the save dialog keeps the program open; No ends
# it with status 0 and writes no list. Last, Yes with a name saves the list
# and ends the program.
# Run by tools/display/run.sh: quit_question_display.sh TSKRD32
source "$DISPLAY_TEST_LIB"
tskrd=$1
home=$DISPLAY_TEST_DIR
mkdir -p "$home/pics" "$home/lists"
for i in 1 2 3; do convert -seed "$i" -size 320x240 plasma:fractal -quality 85 "$home/pics/p$i.jpg"; done
source "$(dirname "$0")/tessary_display_start.sh"
source "$(dirname "$DISPLAY_TEST_LIB")/wm.sh"
display_start_wm

# win_geometry ID: sets AX, AY (the window's place on the screen), W and H
# (its size), from xwininfo (xdotool misplaces a framed window).
win_geometry() {
  local info
  info=$(xwininfo -id "$1")
  AX=$(sed -n 's/.*Absolute upper-left X: *//p' <<< "$info")
  AY=$(sed -n 's/.*Absolute upper-left Y: *//p' <<< "$info")
  W=$(sed -n 's/.*Width: *//p' <<< "$info")
  H=$(sed -n 's/.*Height: *//p' <<< "$info")
}
# The main window as the screen shows it, into FILE.
window_shot() { import -window "$main" "$1"; }
# The strip's background (COLORREF 0xFFFFDC) shows at the window's bottom left.
strip_shown() {
  win_geometry "$main"
  window_shot "$home/strip.png"
  [ "$(convert "$home/strip.png" -format "%[hex:p{8,$((H - 8))}]" info:)" = DCFFFF ]
}
# A thumbnail of a plasma picture in the strip (the lower half of the
# window): many colours there.
strip_has_picture() {
  win_geometry "$main"
  window_shot "$home/strip.png"
  [ "$(display_colours "$home/strip.png" "${W}x$((H / 2 - 10))+0+$((H / 2 + 10))")" -ge 200 ]
}
visible() { xdotool search --onlyvisible --name '.*' | grep -qx "$1"; }

# start: tskrd32 on the pictures, Ctrl+N and the first thumbnail dragged into the strip.
start() {
  tessary_start "$home/pics"
  xdotool windowactivate --sync "$main" > /dev/null 2>&1 || xdotool windowfocus --sync "$main"
  xdotool key ctrl+n
  display_until 20 "the slide-show strip" strip_shown
  local y
  xdotool mousemove --window "$main" 50 60 mousedown 1
  for ((y = 80; y <= H - 30; y += 30)); do xdotool mousemove --window "$main" 60 "$y"; done
  xdotool mousemove --window "$main" 60 $((H - 40)) mouseup 1
  display_until 20 "the thumbnail in the strip" strip_has_picture
}

# way_out WAY: leaves the program by WAY.
way_out() {
  xdotool windowactivate --sync "$main" > /dev/null 2>&1 || xdotool windowfocus --sync "$main"
  case $1 in
  ctrl+q | alt+F4) xdotool key "$1" ;;
  menu)
    local before popup
    before=$(display_windows)
    xdotool key alt+f
    popup=$(display_new_window "$before")
    xdotool key q
    ;;
  closebox)
    # The close button sits at the right end of the frame's title bar.
    local extents left right top
    win_geometry "$main"
    extents=$(xprop -id "$main" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
    read -r left right top _ <<< "$extents"
    xdotool mousemove $((AX + W + right - 10)) $((AY - top / 2)) click 1
    ;;
  esac
}

# question SHOT: the question comes and has the keys; the screen goes to SHOT.
question() {
  box=$(display_window "^Tessary$" 20)
  display_focus "$box"
  display_shot "$1"
  display_expect_content "$1" 20
}

for way in ctrl+q menu alt+F4 closebox; do
  step "$way: Yes, then Cancel in the save dialog keeps the program open"
  start
  way_out "$way"
  question "$shots/tessary-quit-$way.png"
  xdotool key Return
  dialog=$(display_window "^Save DiaShow$" 20)
  display_focus "$dialog"
  xdotool key Escape
  display_gone "$dialog" 20
  # A search can end early while the dialog's window goes: asked until it answers.
  display_until 20 "$way: the main window after the save dialog" visible "$main"

  step "$way again: No ends the program"
  way_out "$way"
  question "$shots/tessary-quit-$way-again.png"
  xdotool key alt+n
  status=0
  display_wait_exit 20 || status=$?
  [ "$status" -eq 0 ] || fail "$way: tskrd32 ended with status $status"
  [ -z "$(ls "$home/lists")" ] || fail "$way: a list was written: $(ls "$home/lists")"
done

step "Ctrl+Q: Yes with a name saves the list and ends the program"
start
way_out ctrl+q
question "$shots/tessary-quit-save.png"
xdotool key Return
dialog=$(display_window "^Save DiaShow$" 20)
display_focus "$dialog"
xdotool type --delay 10 "$home/lists/show.dia"
xdotool key Return
status=0
display_wait_exit 20 || status=$?
[ "$status" -eq 0 ] || fail "tskrd32 ended with status $status"
[ "$(printf '1\r\n%s\r\n' "$home/pics/p1.jpg")" = "$(cat "$home/lists/show.dia")" ] \
  || fail "the list holds: $(cat -A "$home/lists/show.dia")"
echo "passed"
