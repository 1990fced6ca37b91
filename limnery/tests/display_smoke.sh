# Limnery on a real display: opens a BMP with the Open command, switches the
# edit mode through the menu and ends with the exit command.
# Run by tools/display/run.sh: display_smoke.sh LIMNERY
source "$DISPLAY_TEST_LIB"
limnery=$1
source "$(dirname "$0")/limnery_display_start.sh"

step "start"
limnery_start
sleep 0.5
display_shot "$shots/limnery-main.png"
# Menu, tool bar and status bar with the clock.
display_geometry "$main"
display_expect_content "$shots/limnery-main.png" 4 "300x50+$X+$Y"

step "ö&ffnen... a BMP"
xdotool windowactivate --sync "$main" >/dev/null 2>&1 || true
limnery_open "$picture"
display_window "^Limnery$" >/dev/null
sleep 1
display_shot "$shots/limnery-picture.png"
[ -f "$home/Limnery.ini" ] || fail "the recent-files list was not written"
grep -q "$picture" "$home/Limnery.ini" || fail "the picture is not on the recent-files list"

step "a function from the function window's menu, then &rückgängig"
# A pixel of the picture, from a screenshot.
pixel() { convert "$1" -format "%[pixel:p{$((X + 110)),$((Y + 110))}]" info:; }
display_shot "$shots/limnery-before.png"
before=$(pixel "$shots/limnery-before.png")
xdotool mousemove --window "$main" 136 86 sleep 0.3 mousemove --window "$main" 138 86 sleep 0.3 click 1
sleep 0.8
xdotool mousemove --window "$main" 136 108 sleep 0.6 mousemove --window "$main" 196 108 sleep 0.3 \
  mousemove --window "$main" 221 108 sleep 0.4 click 1
sleep 1
display_shot "$shots/limnery-function.png"
changed=$(pixel "$shots/limnery-function.png")
[ "$changed" != "$before" ] || fail "the function did not change the picture ($before)"
display_click "$main" 100 10
xdotool key r
sleep 1
display_shot "$shots/limnery-undone.png"
undone=$(pixel "$shots/limnery-undone.png")
[ "$undone" = "$before" ] || fail "undo gave $undone after $changed, not the original $before"

step "&bearbeiten > &Bearbeitungsart > &malen"
xdotool mousemove 600 500
sleep 0.3
display_click "$main" 100 10
xdotool key b
sleep 0.3
xdotool key m
sleep 1
display_alive
display_shot "$shots/limnery-malen.png"

# The function changed the picture (undo brought its pixels back): the
# program asks before it drops it.
limnery_quit alt+n "$shots/limnery-quit-question.png"
