# tskrd32's Choose Path on a real display without a window manager: it opens
# with the keyboard, its focus in its name field, so a folder typed at once
# (no click into the dialog) is entered, and its "Processing:" box shows its
# frame and empty white bar before any run; closed, it gives the keyboard
# back to the main window, where Ctrl+Q ends the program.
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
display_focus "$main"

step "Choose Path by Ctrl+P, a folder typed at once"
before=$(display_windows)
xdotool key ctrl+p
display_pointer_away
path=$(display_new_box "$before" "^Choose Path$")
xdotool type --delay 20 "$home/pics/more"
xdotool key Return
display_window "^Tessary32 1.4 - \\[$home/pics/more/" 30 > /dev/null \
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
display_close "$path" "$main" Escape

step "quit by Ctrl+Q"
xdotool key ctrl+q
display_wait_exit 30 || fail "exit status $?"
echo "passed"
