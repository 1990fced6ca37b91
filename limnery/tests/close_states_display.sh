# Limnery under a window manager (openbox): every way out (Beenden, Alt+F4,
# the frame's close box, Ctrl+F4) taken with real keys and clicks while a
# changed picture's edit window is in a state: colour cycling running, or the
# function window with a value typed but not applied. Each way asks once
# about the picture; "Nein" ends the program with status 0, or for Ctrl+F4
# closes the window and the program lives on.
# Run by tools/display/run.sh: close_states_display.sh LIMNERY
source "$DISPLAY_TEST_LIB"
limnery=$1
source "$(dirname "$0")/limnery_display_start.sh"
source "$(dirname "$DISPLAY_TEST_LIB")/wm.sh"
display_start_wm

# The question about the changed picture: a box called "Limnery" besides the main window.
question() { xdotool search --onlyvisible --name "^Limnery\$" 2>/dev/null | grep -vx "$main" | head -1 | grep .; }

# into STATE: puts the screen picture's edit window into STATE.
into() {
  case $1 in
    cycling)
      # &bearbeiten > &Bearbeitungsart > &Werte rotieren: the worker starts.
      local before
      before=$(display_windows)
      limnery_menu b
      xdotool key b
      display_new_window "$before" > /dev/null
      xdotool key w
      display_gone "$popup"
      ;;
    unapplied)
      # The function window's value field, a digit typed and not applied.
      display_click "$main" 175 85
      xdotool type --delay 10 7
      ;;
  esac
  display_shot "$shots/close-states-$1-$2.png"
}

# way_out WAY: the user's way out.
way_out() {
  case $1 in
    Beenden)
      limnery_menu d
      xdotool key Up Return
      ;;
    alt+F4 | ctrl+F4) xdotool key "$1" ;;
    closebox)
      local info ax ay w left right top
      info=$(xwininfo -id "$main")
      ax=$(sed -n 's/.*Absolute upper-left X: *//p' <<< "$info")
      ay=$(sed -n 's/.*Absolute upper-left Y: *//p' <<< "$info")
      w=$(sed -n 's/.*Width: *//p' <<< "$info")
      read -r left right top _ <<< "$(xprop -id "$main" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')"
      xdotool mousemove $((ax + w + right - 10)) $((ay - top / 2)) click 1
      ;;
  esac
}

for state in cycling unapplied; do
  for way in Beenden alt+F4 closebox ctrl+F4; do
    step "$way with $state"
    limnery_start
    xdotool windowactivate --sync "$main" > /dev/null 2>&1 || true
    display_focus "$main"
    # &Datei > Bi&ldschirm: the screen as a new picture, which counts as changed.
    limnery_menu d
    xdotool key l
    display_until 20 "the screen picture's window" limnery_caption_shown
    into "$state" "$way"
    xdotool windowactivate --sync "$main" > /dev/null 2>&1 || true
    display_focus "$main"
    way_out "$way"
    display_until 30 "the question after $way" question
    box=$(question)
    xdotool windowactivate --sync "$box" > /dev/null 2>&1 || true
    display_focus "$box"
    display_shot "$shots/close-states-$state-$way-question.png"
    xdotool key alt+n
    if [ "$way" = ctrl+F4 ]; then
      display_gone "$box" 20
      display_until 20 "the closed window" limnery_caption_hidden
      # No second question comes (absence can only be watched for a while).
      for ((i = 0; i < 30; i++)); do
        display_alive
        [ -z "$(question)" ] || fail "$way with $state: the question came again"
        sleep 0.1 # between two looks
      done
      limnery_quit
    else
      status=0
      display_wait_exit 30 || status=$?
      [ "$status" -eq 0 ] || fail "$way with $state: Limnery ended with status $status"
    fi
  done
done
echo passed
