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
sleep 0.5
limnery_preview "$home/show/red.bmp"
sleep 1
display_alive
display_shot "$shots/limnery-catalogue.png"
display_geometry "$main"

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
start_show() {
  xdotool mousemove --window "$main" 42 84 sleep 0.3 mousemove --window "$main" 44 84 sleep 0.3 click 1
}

step "one jump of the mouse during the first picture"
start_show
sleep 1
display_shot "$shots/limnery-show-first.png"
colour=$(shown_colour "$shots/limnery-show-first.png")
[ "$colour" = blue ] || fail "the show's first picture is $colour, not blue"
xdotool mousemove_relative 100 100
# The first picture stays four seconds: the question comes then.
limnery_answer_yes Meldung 6 "$shots/limnery-show-question.png"
sleep 5
display_alive
display_shot "$shots/limnery-show-ended.png"
colour=$(shown_colour "$shots/limnery-show-ended.png")
[ "$colour" = blue ] || fail "the show went on after \"Ja\": $colour is on view"

step "the mouse left alone: the show goes on without a question"
start_show
limnery_no_window Meldung 6 "the show asked though the mouse stood still"
display_shot "$shots/limnery-show-second.png"
colour=$(shown_colour "$shots/limnery-show-second.png")
[ "$colour" = green ] || fail "six seconds into the show $colour is on view, not the second picture"
limnery_no_window Meldung 7 "the show asked though the mouse stood still"

limnery_quit
