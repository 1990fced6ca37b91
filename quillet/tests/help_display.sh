# Quillet's help on a real display: F1 and the popup menu's "&Hilfe" open the
# help window "Quillet Hilfe" with the file beside the program.
# Run by tools/display/run.sh: help_display.sh QUILLET
source "$DISPLAY_TEST_LIB"
quillet=$1
[ -f "$(dirname "$quillet")/Quillet.htm" ] || fail "no Quillet.htm beside $quillet"
source "$(dirname "$0")/quillet_display_start.sh"
convert -size 640x480 gradient:navy-gold -quality 90 "$photo"

step "start with a photograph"
display_start "$quillet" "$photo"
main=$(display_window "^photo.jpg - Quillet$")
quillet_drawn

step "F1"
display_click "$main" 200 160
xdotool key F1
help=$(display_window "^Quillet Hilfe$" 30)
display_geometry "$help"
display_wait_content 30 "$shots/quillet-help.png" 4 "${WIDTH}x${HEIGHT}+$X+$Y"
# Out of the main window's way (there is no window manager).
xdotool windowmove --sync "$help" 0 760
view="${WIDTH}x$((1024 - 760))+0+760"
display_settles 30 "the moved help window" "$home/help-top.png" "$view"

step "the popup menu's &Hilfe: back at the topic after scrolling away"
xdotool mousemove --window "$help" 300 100 click --repeat 20 --delay 20 5
display_changes 30 "the scrolled help" "$home/help-end.png" "$view" "$(display_sum "$home/help-top.png" "$view")"
display_settles 30 "the scrolled help" "$home/help-end.png" "$view"
convert "$home/help-end.png" -crop "$view" +repage "$shots/quillet-help-end.png"
quillet_menu 62
display_window "^Quillet Hilfe$" 10 >/dev/null
display_poll 30 display_shot_and "$shots/quillet-help-menu.png" display_sum_not "$shots/quillet-help-menu.png" "$view" \
  "$(display_sum "$home/help-end.png" "$view")" || true
display_settles 30 "the help's topic" "$shots/quillet-help-menu.png" "$view"
convert "$shots/quillet-help-menu.png" -crop "$view" +repage "$shots/quillet-help-top.png"
[ "$(md5sum < "$shots/quillet-help-end.png")" != "$(md5sum < "$shots/quillet-help-top.png")" ] \
  || fail "the menu's Hilfe did not bring the help to its topic"

step "Beenden"
quillet_quit
echo "passed"
