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
    closebox) limnery_close_box ;;
  esac
}

for state in cycling unapplied; do
  for way in Beenden alt+F4 closebox ctrl+F4; do
    step "$way with $state"
    limnery_start
    xdotool windowactivate --sync "$main" > /dev/null 2>&1 || true
    display_focus "$main"
    limnery_screen_picture
    into "$state" "$way"
    xdotool windowactivate --sync "$main" > /dev/null 2>&1 || true
    display_focus "$main"
    way_out "$way"
    limnery_answer "the question after $way" "$shots/close-states-$state-$way-question.png" alt+n
    if [ "$way" = ctrl+F4 ]; then
      display_gone "$box" 20
      display_until 20 "the closed window" limnery_caption_hidden
      limnery_no_question_again "$way with $state: the question came again"
      limnery_quit
    else
      status=0
      display_wait_exit 30 || status=$?
      [ "$status" -eq 0 ] || fail "$way with $state: Limnery ended with status $status"
    fi
  done
done
echo passed
