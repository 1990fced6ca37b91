# The tile mosaic as a puzzle on a real display: the tiles show their part of
# the picture, clicks beside the hole slide tiles into it, and the cells they
# leave show the hole with nothing of the tile left behind.
# Run by tools/display/run.sh: puzzle_display.sh PUZZLE_DEMO
source "$DISPLAY_TEST_LIB"
demo=$1
home=$DISPLAY_TEST_DIR
shots=${DISPLAY_TEST_SHOTS:-$home}
convert -seed 7 -size 400x300 plasma:fractal -blur 0x1 -quality 92 "$home/puzzle.jpg"
display_start "$demo" "$home/puzzle.jpg" > "$home/cells.txt"
win=$(display_window "^Puzzle$")
display_poll 30 grep -q "^cell 24 " "$home/cells.txt" || fail "the demo did not show its cells"
display_geometry "$win"
wx=$X wy=$Y
cell() { awk -v i="$1" '$1 == "cell" && $2 == i { print $3, $4 }' "$home/cells.txt"; }
# The 80 x 60 picture area of a cell on the screen, as a crop geometry.
area() { local c; c=($(cell "$1")); echo "80x60+$((wx + c[0]))+$((wy + c[1]))"; }
click_cell() {
  local c
  c=($(cell "$1"))
  display_click "$win" $((c[0] + 40)) $((c[1] + 30))
}

step "the tiles show the picture"
tiles_drawn() {
  local i
  for i in 0 6 13 24; do display_has_content "$1" 200 "$(area $i)" || return 1; done
}
display_poll 30 display_shot_and "$shots/puzzle-start.png" tiles_drawn "$shots/puzzle-start.png" || true
for i in 0 6 13 24; do display_expect_content "$shots/puzzle-start.png" 200 "$(area $i)"; done
[ "$(display_colours "$shots/puzzle-start.png" "$(area 12)")" -le 3 ] || fail "the hole is not plain"

# moved SHOT FROM TO: the tile shows at TO and the hole at FROM.
moved() { display_has_content "$1" 200 "$(area "$3")" && [ "$(display_colours "$1" "$(area "$2")")" -le 3 ]; }
# Each move: the tile beside the hole at FROM slides into it at TO.
move() {
  step "the tile of cell $1 into the hole at $2"
  click_cell "$1"
  display_poll 30 display_shot_and "$shots/puzzle-$1-$2.png" moved "$shots/puzzle-$1-$2.png" "$1" "$2" || true
  display_alive
  display_expect_content "$shots/puzzle-$1-$2.png" 200 "$(area "$2")"
  local n
  n=$(display_colours "$shots/puzzle-$1-$2.png" "$(area "$1")")
  [ "$n" -le 3 ] || fail "cell $1 shows $n colours after its tile left"
}
move 13 12
move 18 13
move 17 18
move 16 17

step "what the moves left equals a repaint"
display_shot "$shots/puzzle-moved.png"
xdotool windowfocus --sync "$win" key r
# A repaint that draws what was there changes nothing on the screen, so
# there is nothing to wait for: it is given a second.
sleep 1 # nothing to observe: see above
display_shot "$shots/puzzle-repainted.png"
g="$(cell 24 | awk -v x="$wx" -v y="$wy" '{ print ($1 + 100) "x" ($2 + 80) "+" x "+" y }')"
a=$(convert "$shots/puzzle-moved.png" -crop "$g" +repage rgb:- | md5sum)
b=$(convert "$shots/puzzle-repainted.png" -crop "$g" +repage rgb:- | md5sum)
[ "$a" = "$b" ] || fail "a repaint changes what the moves left"
