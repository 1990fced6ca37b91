# Limnery's catalogue slide show on a real display: one quick jump of the
# mouse during the first picture brings the question before the second, and
# "Ja" ends the show there. With the mouse left alone the show goes on.
# Run by tools/display/run.sh: show_pointer_display.sh LIMNERY
source "$DISPLAY_TEST_LIB"
limnery=$1
source "$(dirname "$0")/limnery_display_start.sh"
mkdir -p "$home/show"
# The catalogue lists them by name: blue, green, red.
for colour in blue green red; do
  convert -size 200x150 "xc:$colour" -type TrueColor "BMP3:$home/show/$colour.bmp"
done

step "start, &Datei > &Vorschau of the folder"
limnery_start
limnery_preview "$home/show/red.bmp"
display_geometry "$main"
limnery_child "$shots/limnery-catalogue.png"
display_alive

# The colour in the lower half of the middle of the MDI client, where the
# show puts each picture: blue, green, red or other.
shown_colour() {
  local x=$((X + 476)) y=$((Y + 430)) rgb
  rgb=$(convert "$1" -format "%[fx:int(255*p{$x,$y}.r)] %[fx:int(255*p{$x,$y}.g)] %[fx:int(255*p{$x,$y}.b)]" info:)
  case "$rgb" in
    "0 0 255") echo blue ;;
    "0 128 0") echo green ;;
    "255 0 0") echo red ;;
    *) echo "other ($rgb)" ;;
  esac
}

# start_show: "Show" in the catalogue's strip; four seconds a picture.
start_show() { start_show_for 30 "$@"; }
start_show_for() {
  local limit=$1
  shift
  display_click_until "$limit" "the show" "$main" 44 84 "$@"
}
# shows COLOUR SHOT: the screen, taken as SHOT, shows COLOUR where the show puts its pictures.
shows() { display_shot "$2"; [ "$(shown_colour "$2")" = "$1" ]; }

step "one jump of the mouse during the first picture"
start_show shows blue "$shots/limnery-show-first.png"
colour=$(shown_colour "$shots/limnery-show-first.png")
[ "$colour" = blue ] || fail "the show's first picture is $colour, not blue"
xdotool mousemove_relative 100 100
# The first picture stays four seconds: the question comes then.
limnery_answer_yes Meldung 30 "$shots/limnery-show-question.png"
# Nothing shows that the show has stopped: it is given more than its four
# seconds a picture to bring the next one before the screen is looked at.
sleep 5 # nothing to observe: see above
display_alive
display_shot "$shots/limnery-show-ended.png"
colour=$(shown_colour "$shots/limnery-show-ended.png")
[ "$colour" = blue ] || fail "the show went on after \"Ja\": $colour is on view"

step "the mouse left alone: the show goes on without a question"
# The first picture is still on view, so the show's start shows nowhere: its
# second picture, four seconds on, is the sign. No question may come before.
asked=""
second() {
  xdotool search --onlyvisible --name "^Meldung$" >/dev/null 2>&1 && { asked=1; return 0; }
  shows green "$shots/limnery-show-second.png"
}
start_show_for 60 second
[ -z "$asked" ] || fail "the show asked though the mouse stood still"
colour=$(shown_colour "$shots/limnery-show-second.png")
[ "$colour" = green ] || fail "$colour is on view, not the show's second picture"
# Then the third, and the show ends after its four seconds; still no question.
question_or() {
  xdotool search --onlyvisible --name "^Meldung$" >/dev/null 2>&1 && { asked=1; return 0; }
  "$@"
}
display_poll 30 question_or shows red "$shots/limnery-show-third.png" || true
[ -z "$asked" ] || fail "the show asked though the mouse stood still"
[ "$(shown_colour "$shots/limnery-show-third.png")" = red ] || fail "the show's third picture did not come"
not_red() { ! shows red "$1"; }
display_poll 30 question_or not_red "$shots/limnery-show-end.png" || true
[ -z "$asked" ] || fail "the show asked though the mouse stood still"
echo "   after the show: $(shown_colour "$shots/limnery-show-end.png")"
limnery_no_window Meldung 1 "the show asked though the mouse stood still"

limnery_quit
