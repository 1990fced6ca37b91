# Limnery and the mouse wheel on a real display: over a 5120 x 2880 picture
# a notch scrolls it by a tenth of the view (its line step is a pixel),
# Shift and the tilt wheel sideways, back by the opposite notch; over the
# text editor a notch scrolls the text and the opposite one brings it back.
# Run by tools/display/run.sh: wheel_display.sh LIMNERY
source "$DISPLAY_TEST_LIB"
limnery=$1
source "$(dirname "$0")/limnery_display_start.sh"

# The picture tells where it is: green is the row, blue the column, both
# counted modulo 256.
big=$home/pics/gross.bmp
convert -size 256x256 gradient:black-white -depth 8 "$home/gy.png"
convert "$home/gy.png" -rotate -90 "$home/gx.png"
convert -size 256x256 xc:black "$home/gr.png"
convert "$home/gr.png" "$home/gy.png" "$home/gx.png" -combine "$home/tile.png"
convert -size 5120x2880 tile:"$home/tile.png" -type TrueColor "BMP3:$big"

# at X Y: the row and column (modulo 256) the screen shows at X, Y.
at() {
  display_shot "$home/at.png"
  convert "$home/at.png" -crop "1x1+$1+$2" -format '%[fx:int(255*g+.5)] %[fx:int(255*b+.5)]' info:
}
# notch BUTTON [MODIFIER]: one wheel click (4 up, 5 down, 6 left, 7 right);
# waits until the part of the screen in $region has moved and is still.
notch() {
  local sum
  display_shot "$home/notch.png"
  sum=$(display_sum "$home/notch.png" "$region")
  if [ -n "${2:-}" ]; then xdotool keydown "$2" click "$1" keyup "$2"; else xdotool click "$1"; fi
  display_changes 30 "a move of the view by the notch $1${2:+ with $2}" "$home/notch.png" "$region" "$sum"
  display_settles 30 "the view" "$home/notch.png" "$region"
}
# moved BEFORE AFTER INDEX: how far the row (1) or column (2) moved, -128 to 127.
moved() {
  local a b
  a=$(cut -d' ' -f"$3" <<<"$1")
  b=$(cut -d' ' -f"$3" <<<"$2")
  echo $(( ((b - a + 128) % 256 + 256) % 256 - 128 ))
}

step "the picture from the command line"
display_start "$limnery" "$big"
main=$(display_window "^Limnery")
display_geometry "$main"
px=$((X + WIDTH / 2)) py=$((Y + HEIGHT / 2))
region="200x200+$((px - 100))+$((py - 100))"
xdotool mousemove "$px" "$py"
# The picture drawn under the pointer (no red in it).
red_at() { [ "$(convert "$1" -crop "1x1+$px+$py" -format '%[fx:int(255*r+.5)]' info:)" = 0 ]; }
display_poll 30 display_shot_and "$shots/wheel-picture.png" red_at "$shots/wheel-picture.png" || true
display_settles 30 "the picture" "$shots/wheel-picture.png" "$region"
start=$(at "$px" "$py")
[ "$(convert "$shots/wheel-picture.png" -crop "1x1+$px+$py" -format '%[fx:int(255*r+.5)]' info:)" = 0 ] ||
  fail "no picture under the pointer at $px, $py"

# Each case: the notch, its modifier (or -), which coordinate moves (1 row,
# 2 column) and the sign of the move.
now=$start
while read -r name button modifier index sign; do
  step "$name"
  [ "$modifier" = - ] && modifier=""
  notch "$button" "$modifier"
  after=$(at "$px" "$py")
  d=$(moved "$now" "$after" "$index")
  other=$(moved "$now" "$after" $((3 - index)))
  echo "   moved $d (across it $other)"
  # A tenth of a view of several hundred pixels, neither a pixel nor a page.
  (( d * sign >= 30 && d * sign <= 127 )) || fail "$name moved the picture by $d"
  [ "$other" = 0 ] || fail "$name also moved it the other way by $other"
  now=$after
done <<'EOF'
down 5 - 1 1
down-again 5 - 1 1
up 4 - 1 -1
shift-down 5 shift 2 1
shift-up 4 shift 2 -1
tilt-right 7 - 2 1
tilt-left 6 - 2 -1
EOF
display_shot "$shots/wheel-picture-after.png"
# Down twice and up once, the sideways moves undone: one notch down from the start.
first=$(moved "$start" "$now" 1)
[ "$(moved "$start" "$now" 2)" = 0 ] || fail "the column did not come back"
(( first >= 30 )) || fail "the row is $first from the start"
display_alive
display_stop

step "the text editor"
text=$home/pics/zeilen.txt
for i in $(seq 1 400); do echo "Zeile $i: der Text des Editors geht weiter und weiter"; done > "$text"
display_start "$limnery" "$text"
main=$(display_window "^Limnery")
display_geometry "$main"
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
region="400x300+$((X + WIDTH / 2 - 200))+$((Y + HEIGHT / 2 - 150))"
display_wait_content 30 "$shots/wheel-editor.png" 2 "$region"
display_settles 30 "the text" "$shots/wheel-editor.png" "$region"
sum() { convert "$1" -crop "$region" +repage -format %# info:; }
before=$(sum "$shots/wheel-editor.png")
xdotool click 5
display_poll 30 display_shot_and "$shots/wheel-editor-down.png" display_sum_not "$shots/wheel-editor-down.png" "$region" "$before" || true
[ "$(sum "$shots/wheel-editor-down.png")" != "$before" ] || fail "a notch down did not scroll the editor"
display_settles 30 "the text" "$shots/wheel-editor-down.png" "$region"
xdotool click 4
display_poll 30 display_shot_and "$shots/wheel-editor-up.png" display_sum_is "$shots/wheel-editor-up.png" "$region" "$before" || true
[ "$(sum "$shots/wheel-editor-up.png")" = "$before" ] || fail "a notch up did not bring the text back"
display_alive
echo "passed"
