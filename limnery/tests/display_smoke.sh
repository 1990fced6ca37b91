# Limnery on a real display: opens a BMP with the Open command, switches the
# edit mode through the menu and ends with the exit command.
# Run by tools/display/run.sh: display_smoke.sh LIMNERY
source "$DISPLAY_TEST_LIB"
limnery=$1
source "$(dirname "$0")/limnery_display_start.sh"

step "start"
limnery_start
display_shot "$shots/limnery-main.png"
# Menu, tool bar and status bar with the clock.
display_geometry "$main"
display_expect_content "$shots/limnery-main.png" 4 "300x50+$X+$Y"

step "ö&ffnen... a BMP"
xdotool windowactivate --sync "$main" >/dev/null 2>&1 || true
limnery_open "$picture"
display_window "^Limnery$" >/dev/null
ini=$home/Limnery.ini
display_poll 30 test -f "$ini" || fail "the recent-files list was not written"
display_poll 30 grep -qF "$picture" "$ini" || fail "the picture is not on the recent-files list"

step "a function from the function window's menu, then &rückgängig"
# A pixel of the picture, from a screenshot.
pixel() { convert "$1" -format "%[pixel:p{$((X + 110)),$((Y + 110))}]" info:; }
# The picture's window drawn: its caption and, in it, the picture.
picture_drawn() { caption_extent "$1" | grep -qv '^0x0' && [ "$(pixel "$1")" != "$(pixel "$home/drawn.png")" ]; }
display_shot_until 30 "the picture's window" "$shots/limnery-picture.png" picture_drawn "$shots/limnery-picture.png"
display_settles 30 "the picture's window" "$shots/limnery-before.png" "300x250+$X+$((Y + 50))"
before=$(pixel "$shots/limnery-before.png")
# The chooser in the function window's strip opens its menu; a hover on its
# entry opens the submenu, whose first function is clicked.
windows=$(display_windows)
display_click_until 30 "the function chooser's menu" "$main" 138 86 display_new_window_is "$windows"
menu=$display_new_id
windows=$(printf '%s\n%s\n' "$windows" "$menu" | sort)
display_hover 30 "the function menu's submenu" "$main" 136 108 display_new_window_is "$windows"
xdotool mousemove --window "$main" 221 108 click 1
display_gone "$menu"
# The function changes the picture.
pixel_not() { [ "$(pixel "$1")" != "$2" ]; }
display_shot_until 30 "a changed picture" "$shots/limnery-function.png" pixel_not "$shots/limnery-function.png" "$before"
display_settles 30 "the changed picture" "$shots/limnery-function.png" "300x250+$X+$((Y + 50))"
changed=$(pixel "$shots/limnery-function.png")
[ "$changed" != "$before" ] || fail "the function did not change the picture ($before)"
windows=$(display_windows)
display_click "$main" 100 10
menu=$(display_new_window "$windows")
xdotool key r
display_gone "$menu"
pixel_is() { [ "$(pixel "$1")" = "$2" ]; }
display_poll 30 display_shot_and "$shots/limnery-undone.png" pixel_is "$shots/limnery-undone.png" "$before" || true
undone=$(pixel "$shots/limnery-undone.png")
[ "$undone" = "$before" ] || fail "undo gave $undone after $changed, not the original $before"

step "&bearbeiten > &Bearbeitungsart > &malen"
xdotool mousemove 600 500
windows=$(display_windows)
display_click "$main" 100 10
menu=$(display_new_window "$windows")
xdotool key b
windows=$(printf '%s\n%s\n' "$windows" "$menu" | sort)
sub=$(display_new_window "$windows")
xdotool key m
display_gone "$sub"
display_gone "$menu"
display_alive
display_shot "$shots/limnery-malen.png"

# The function changed the picture (undo brought its pixels back): the
# program asks before it drops it.
limnery_quit alt+n "$shots/limnery-quit-question.png"
