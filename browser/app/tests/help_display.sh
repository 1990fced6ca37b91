# tskrd32's help on a real display: F1 opens the help window "Tessary Help"
# with the file beside the program, while the folder browsed holds none.
# Run by tools/display/run.sh: help_display.sh TSKRD32
source "$DISPLAY_TEST_LIB"
tskrd=$1
home=$DISPLAY_TEST_DIR
[ -f "$(dirname "$tskrd")/teskard.html" ] || fail "no teskard.html beside $tskrd"
mkdir -p "$home/pics" "$home/start"
printf '[Settings]\r\nPathDlgAfterStart=0\r\nImportantMsg=0\r\n' > "$home/start/TESKARD.INI"
convert -size 320x240 gradient:navy-gold "$home/pics/a.jpg"
shots=${DISPLAY_TEST_SHOTS:-$home}

step "start with a folder"
cd "$home/start"
display_start "$tskrd" "$home/pics"
main=$(display_window "^Tessary32 1.4")
display_geometry "$main"
display_wait_content 30 "$home/start.png" 4 "${WIDTH}x${HEIGHT}+$X+$Y"

step "F1"
display_click "$main" 300 200
xdotool key F1
help=$(display_window "^Tessary Help$" 30)
display_geometry "$help"
page="${WIDTH}x${HEIGHT}+$X+$Y"
display_wait_content 30 "$shots/tskrd32-help.png" 4 "$page"
display_settles 30 "the help's index" "$shots/tskrd32-help.png" "$page"

step "a link of the index, then Back"
# Each click is given the time to change the page; the screen is taken once still.
display_click "$help" 58 148
display_poll 30 display_shot_and "$shots/tskrd32-help-link.png" display_sum_not "$shots/tskrd32-help-link.png" "$page" \
  "$(display_sum "$shots/tskrd32-help.png" "$page")" || true
display_settles 30 "the link's page" "$shots/tskrd32-help-link.png" "$page"
display_click "$help" 25 14
display_poll 30 display_shot_and "$shots/tskrd32-help-back.png" display_sum_not "$shots/tskrd32-help-back.png" "$page" \
  "$(display_sum "$shots/tskrd32-help-link.png" "$page")" || true
display_settles 30 "the page after Back" "$shots/tskrd32-help-back.png" "$page"
[ "$(md5sum < "$shots/tskrd32-help-link.png")" != "$(md5sum < "$shots/tskrd32-help-back.png")" ] \
  || fail "neither the link nor Back changed the page"

step "Ctrl+Q"
xdotool windowmove --sync "$help" 660 0
display_click "$main" 300 200
# The keys to the main window, as a window manager gives them to the window clicked.
xdotool windowfocus --sync "$main"
xdotool key ctrl+q
status=0
display_wait_exit 20 || status=$?
[ "$status" -eq 0 ] || fail "tskrd32 ended with status $status"
echo "passed"
