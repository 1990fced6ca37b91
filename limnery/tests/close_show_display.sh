# Limnery under a window manager (openbox), closed during the catalogue's
# slide show by the frame's close box, by Alt+F4 and by "Beenden" in the menu
# bar, with real keys and clicks; without a window manager ("nowm") by the
# close request a window manager would send, by Alt+F4 (a key to the
# program, which the show's waits for input keep) and by "Beenden". Each way
# ends the show while its first picture is on view (the next one never
# comes) and asks once about the changed picture that is open: "Abbrechen"
# keeps the program, with the show ended; the program lives on, and
# "Beenden" with "Nein" then ends it with status 0.
# Run by tools/display/run.sh: close_show_display.sh LIMNERY [nowm]
source "$DISPLAY_TEST_LIB"
limnery=$1
source "$(dirname "$0")/limnery_display_start.sh"
nowm=${2:-}
[ -n "$nowm" ] || source "$(dirname "$DISPLAY_TEST_LIB")/wm.sh"
mkdir -p "$home/show"
# The catalogue lists them by name: blue, green, red.
for colour in blue green red; do
  convert -size 200x150 "xc:$colour" -type TrueColor "BMP3:$home/show/$colour.bmp"
done
[ -n "$nowm" ] || display_start_wm

# The colour in the lower half of the middle of the MDI client, where the
# show puts each picture.
shown_colour() {
  local x=$((X + 476)) y=$((Y + 430))
  convert "$1" -format "%[fx:int(255*p{$x,$y}.r)] %[fx:int(255*p{$x,$y}.g)] %[fx:int(255*p{$x,$y}.b)]" info:
}
shows_blue() { display_shot "$1"; [ "$(shown_colour "$1")" = "0 0 255" ]; }

# way_out WAY: the user's way out, while the show runs.
way_out() {
  case $1 in
    closebox) if [ -n "$nowm" ]; then display_delete_window "$main"; else limnery_close_box; fi ;;
    alt+F4)
      # The window manager's key: the show has hidden the pointer, which the
      # user moves to see it again.
      xdotool key alt+F4 mousemove_relative 60 60
      ;;
    Beenden)
      # The menu bar takes clicks also during the show; "&Beenden" is the
      # last entry of "&Datei".
      local before popup
      before=$(display_windows)
      display_click "$main" 25 10
      popup=$(display_new_window "$before")
      display_geometry "$popup"
      xdotool mousemove $((X + 20)) $((Y + HEIGHT - 8)) click 1
      display_geometry "$main"
      ;;
  esac
}

for way in closebox alt+F4 Beenden; do
  step "$way during the show"
  limnery_start
  if [ -n "$nowm" ]; then display_click "$main" 400 300; else xdotool windowactivate --sync "$main" > /dev/null 2>&1 || true; fi
  display_focus "$main"
  limnery_screen_picture
  limnery_preview "$home/show/red.bmp"
  display_geometry "$main"
  # The catalogue comes active (its caption); a settled screen is not waited
  # for, as the caret of the picture's value field blinks.
  display_shot_until 30 "the catalogue" "$shots/close-show-$way-catalogue.png" caption_shown \
    "$shots/close-show-$way-catalogue.png"
  # "Show" in the catalogue's strip (the catalogue cascades below the picture).
  display_click_until 30 "the show" "$main" 66 106 shows_blue "$shots/close-show-$way-first.png"
  way_out "$way"
  limnery_answer "the question about the changed picture after $way" "$shots/close-show-$way-question.png"
  [ "$(shown_colour "$shots/close-show-$way-question.png")" = "0 0 255" ] ||
    fail "$way: the show went on before the question"
  xdotool key Escape
  display_gone "$box" 20
  display_alive
  # The show has ended: more than its four seconds a picture pass and the
  # first picture stays; no question comes again (absence can only be
  # watched for a while).
  for ((i = 0; i < 60; i++)); do
    display_alive
    [ -z "$(limnery_question)" ] || fail "$way: the question came again"
    xdotool search --onlyvisible --name "^Meldung\$" > /dev/null 2>&1 && fail "$way: the show asked about the mouse"
    sleep 0.1 # between two looks
  done
  display_shot "$shots/close-show-$way-after.png"
  [ "$(shown_colour "$shots/close-show-$way-after.png")" = "0 0 255" ] ||
    fail "$way: the show went on after the question: $(shown_colour "$shots/close-show-$way-after.png")"
  step "&Beenden, Nein"
  limnery_menu d
  xdotool key Up Return
  limnery_answer "the question after Beenden" "$shots/close-show-$way-quit.png" alt+n
  status=0
  display_wait_exit 30 || status=$?
  [ "$status" -eq 0 ] || fail "$way: Limnery ended with status $status"
done
echo passed
