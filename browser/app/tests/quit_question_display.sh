# tskrd32 on a real display, with a window manager (openbox) or without one:
# a slide show made by dragging a thumbnail into the strip is offered for
# saving on every way out of the program (Ctrl+Q, File > Quit, Alt+F4, the
# close box) and of the show (File > Diashow > Close, New, Open). Yes and then
# Cancel in the save dialog, Escape, and the question's own close button
# each keep the program and the show as they were; Yes with a name saves the
# list, No drops the show; then the program ends or the show's command goes
# on.
# Run by tools/display/run.sh: quit_question_display.sh TSKRD32 openbox|none
source "$DISPLAY_TEST_LIB"
tskrd=$1
mode=$2
home=$DISPLAY_TEST_DIR
mkdir -p "$home/pics" "$home/lists"
for i in 1 2 3; do convert -seed "$i" -size 320x240 plasma:fractal -quality 85 "$home/pics/p$i.jpg"; done
source "$(dirname "$0")/tessary_display_start.sh"
case $mode in
openbox)
  source "$(dirname "$DISPLAY_TEST_LIB")/wm.sh"
  display_start_wm
  ;;
none) ;;
*) fail "no such mode: $mode" ;;
esac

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
strip_gone() { ! strip_shown; }
# A thumbnail of a plasma picture in the strip (the lower half of the
# window): many colours there.
strip_has_picture() {
  win_geometry "$main"
  window_shot "$home/strip.png"
  [ "$(display_colours "$home/strip.png" "${W}x$((H / 2 - 10))+0+$((H / 2 + 10))")" -ge 200 ]
}
strip_empty() { strip_shown && ! strip_has_picture; }
visible() { xdotool search --onlyvisible --name '.*' | grep -qx "$1"; }
# to_main: the keyboard to the main window of a fresh start, as a user's
# first click gives it (or the window manager's activation); later, the
# question and the dialogs give it back as they close.
to_main() { xdotool windowactivate --sync "$main" > /dev/null 2>&1 || xdotool windowfocus --sync "$main"; }

# close_button ID: the close button of the window's frame pressed; without a
# window manager the message that button sends.
close_button() {
  if [ "$mode" = none ]; then
    display_delete_window "$1"
    return
  fi
  local extents left right top
  win_geometry "$1"
  extents=$(xprop -id "$1" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
  read -r left right top _ <<< "$extents"
  # At the right end of the title bar.
  xdotool mousemove $((AX + W + right - 10)) $((AY - top / 2)) click 1
}

# drag_picture [X]: the thumbnail at X (by default the first, p1) dragged
# into the strip; a picture the show has already is not taken again.
drag_picture() {
  local y x=${1:-50}
  win_geometry "$main"
  xdotool mousemove --window "$main" "$x" 60 mousedown 1
  for ((y = 80; y <= H - 30; y += 30)); do xdotool mousemove --window "$main" $((x + 10)) "$y"; done
  xdotool mousemove --window "$main" $((x + 10)) $((H - 40)) mouseup 1
  display_until 20 "the thumbnail in the strip" strip_has_picture
}

# start: tskrd32 on the pictures, Ctrl+N and the first thumbnail dragged into the strip.
start() {
  tessary_start "$home/pics"
  to_main
  xdotool key ctrl+n
  display_until 20 "the slide-show strip" strip_shown
  drag_picture
}

# menu_item TITLE [SUBMENU] LETTER: the item chosen from the menu bar by its
# letters, each popup waited for.
menu_item() {
  local before key=alt+$1
  shift
  while [ $# -gt 0 ]; do
    before=$(display_windows)
    xdotool key "$key"
    display_new_window "$before" > /dev/null
    key=$1
    shift
  done
  xdotool key "$key"
}

# way_out WAY: leaves the program or the show by WAY, once the main window
# has the keyboard.
way_out() {
  display_focus "$main"
  case $1 in
  ctrl+q | alt+F4) xdotool key "$1" ;;
  quit) menu_item f q ;;
  closebox) close_button "$main" ;;
  close) menu_item f d c ;;
  new) menu_item f d n ;;
  open) menu_item f d o ;;
  esac
}

# question SHOT: the question comes and has the keys; the screen goes to SHOT.
question() {
  box=$(display_window "^Tessary$" 20)
  display_focus "$box"
  display_shot "$1"
  display_expect_content "$1" 20
}

# file_dialog TITLE: the dialog comes and has the keys; its id in dialog.
file_dialog() {
  dialog=$(display_window "^$1\$" 20)
  display_focus "$dialog"
}

# kept WAY WHAT: the question has gone, the main window has the keyboard
# back, and the program and its changed show are there as before (the next
# question shows that it is still changed).
kept() {
  display_closed "$box" "$main" 20
  # A search can end early while a window goes: asked until it answers.
  display_until 20 "$1, $2: the main window" visible "$main"
  display_until 20 "$1, $2: the show's picture" strip_has_picture
}

# answer_keeping WAY HOW: the question, come by WAY, answered by HOW, where
# the program and the show are kept (yes-cancel, escape, close-button).
answer_keeping() {
  way_out "$1"
  question "$shots/tessary-$mode-$1-$2.png"
  case $2 in
  yes-cancel)
    xdotool key Return
    file_dialog "Save DiaShow"
    xdotool key Escape
    display_gone "$dialog" 20
    ;;
  escape) xdotool key Escape ;;
  close-button) close_button "$box" ;;
  esac
  kept "$1" "$2"
}

# save_to LIST: Yes, and the list named in the save dialog.
save_to() {
  xdotool key Return
  file_dialog "Save DiaShow"
  xdotool type --delay 10 "$1"
  xdotool key Return
}

# list_is LIST: the list holds the first picture alone.
list_is() {
  display_until 20 "the list $1" test -s "$1"
  [ "$(printf '1\r\n%s\r\n' "$home/pics/p1.jpg")" = "$(cat "$1")" ] || fail "$1 holds: $(cat -A "$1")"
}

# keeps WAY: a new changed show, and each answer to WAY's question that keeps
# the program and the show; no list is written.
keeps() {
  start
  for how in yes-cancel escape close-button; do answer_keeping "$1" "$how"; done
  no_list "$1"
}
no_list() { [ -z "$(ls "$home/lists")" ] || fail "$1: a list was written: $(ls "$home/lists")"; }

ends() {
  local status=0
  display_wait_exit 20 || status=$?
  [ "$status" -eq 0 ] || fail "$1: tskrd32 ended with status $status"
}

for way in ctrl+q quit alt+F4 closebox; do
  step "$way: Yes and Cancel, Escape and the question's close button keep the program and the show"
  keeps "$way"

  step "$way: Yes with a name saves the show as it was and ends the program"
  way_out "$way"
  question "$shots/tessary-$mode-$way-save.png"
  save_to "$home/lists/$way.dia"
  ends "$way"
  list_is "$home/lists/$way.dia"

  step "$way: No ends the program and writes no list"
  rm "$home/lists/$way.dia"
  start
  way_out "$way"
  question "$shots/tessary-$mode-$way-no.png"
  xdotool key alt+n
  ends "$way"
  no_list "$way"
done

for way in close new open; do
  list=$home/lists/$way.dia
  step "File > Diashow > $way: Yes and Cancel, Escape and the question's close button keep the show"
  keeps "$way"

  step "File > Diashow > $way: Yes with a name saves the show, then the command goes on"
  way_out "$way"
  question "$shots/tessary-$mode-$way-save.png"
  save_to "$list"
  list_is "$list"
  case $way in
  close) display_until 20 "the strip's end" strip_gone ;;
  new) display_until 20 "a new empty show" strip_empty ;;
  open)
    file_dialog "Open DiaShow"
    xdotool key Escape
    display_gone "$dialog" 20
    display_until 20 "the saved show" strip_has_picture
    ;;
  esac

  step "File > Diashow > $way: No drops the changed show, then the command goes on"
  display_focus "$main"
  strip_shown || { xdotool key ctrl+n; display_until 20 "the slide-show strip" strip_shown; }
  # The second thumbnail, p2: the show may hold p1 already.
  drag_picture 145
  way_out "$way"
  question "$shots/tessary-$mode-$way-no.png"
  xdotool key alt+n
  case $way in
  close) display_until 20 "the strip's end" strip_gone ;;
  new) display_until 20 "a new empty show" strip_empty ;;
  open)
    file_dialog "Open DiaShow"
    # The name typed brings up the list of its completions, which takes the
    # keys; Return picks the name with that list open.
    before=$(display_windows)
    xdotool type --delay 10 "$list"
    display_new_window "$before" > /dev/null
    xdotool key Return
    display_gone "$dialog" 20
    display_until 20 "the opened list's show" strip_has_picture
    ;;
  esac
  list_is "$list"
  rm "$list"
  # Nothing is left to ask about: Ctrl+Q ends the program at once.
  display_focus "$main"
  xdotool key ctrl+q
  ends "$way"
done
echo "passed"
