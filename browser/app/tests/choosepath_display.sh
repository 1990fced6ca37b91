# tskrd32's Choose Path on a real display: it opens with the keyboard focus in
# its name field, so a folder typed at once (no click into the field) is entered, and its
# "Processing:" box shows its frame and empty white bar before any run.
# Run by tools/display/run.sh: choosepath_display.sh TSKRD32
source "$DISPLAY_TEST_LIB"
tskrd=$1
home=$DISPLAY_TEST_DIR
mkdir -p "$home/pics/more"
for i in 1 2 3; do convert -seed "$i" -size 200x150 plasma:fractal "$home/pics/p$i.jpg"; done
for i in 1 2 3; do convert -seed "$((i + 20))" -size 200x150 plasma:fractal "$home/pics/more/m$i.jpg"; done
source "$(dirname "${BASH_SOURCE[0]}")/tessary_display_start.sh"

step "start with a folder"
tessary_start "$home/pics"
display_geometry "$main"
display_wait_content 30 "$home/start.png" 100 "300x80+$((X + 10))+$((Y + 8))"
display_click "$main" 50 40

step "Choose Path by Ctrl+P, a folder typed at once"
xdotool key ctrl+p
path=$(display_window "^Choose Path$")
# Without a window manager to hand the new window the keyboard, a click on
# its bare background does (on no control: the focus stays where it is).
display_click "$path" 500 300
display_focus "$path"
xdotool type --delay 20 "$home/pics/more"
xdotool key Return
display_window "^Tessary32 1.4 - \\[$home/pics/more/" 10 > /dev/null \
  || fail "the typed folder was not entered"

step "the Processing box: its frame and the white bar"
xdotool mousemove 1000 900
display_geometry "$path"
# The box sits at 104, 155 dialog units (two pixels each), 110 x 10.
pixel() { convert "$shots/choosepath-open.png" -format "%[pixel:p{$((X + $1)),$((Y + $2))}]" info:; }
box_drawn() { [ "$(pixel 208 310)" = "srgb(0,0,0)" ] && [ "$(pixel 318 320)" = "srgb(255,255,255)" ]; }
display_poll 30 display_shot_and "$shots/choosepath-open.png" box_drawn || true
[ "$(pixel 208 310)" = "srgb(0,0,0)" ] || fail "no dark frame at the box's top left: $(pixel 208 310)"
[ "$(pixel 318 320)" = "srgb(255,255,255)" ] || fail "the box is not white inside: $(pixel 318 320)"
xdotool key --window "$path" Escape
display_gone "$path"

step "quit by Ctrl+Q"
xdotool key --window "$main" ctrl+q 2>/dev/null || true
display_wait_exit 30 || fail "exit status $?"
echo "passed"
