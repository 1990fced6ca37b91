# tskrd32's main window on a real display: a folder of pictures, the About
# box by its key, a popup of the menu bar by a click, the full-size view by a
# double click and back by Esc, the slide-show strip by its key, then Quit;
# the settings file holds the window's place afterwards.
# Run by tools/display/run.sh: tessary_display.sh TSKRD32
source "$DISPLAY_TEST_LIB"
tskrd=$1
home=$DISPLAY_TEST_DIR
mkdir -p "$home/pics"
for i in 1 2 3 4 5 6; do
  convert -seed "$i" -size 320x240 plasma:fractal -quality 85 "$home/pics/p$i.jpg"
done
source "$(dirname "${BASH_SOURCE[0]}")/tessary_display_start.sh"

step "start with a folder"
tessary_start "$home/pics"
display_wait_content 30 "$shots/tessary-start.png" 500
display_settles 30 "the thumbnails" "$shots/tessary-start.png"

step "the About box by Ctrl+A"
display_click "$main" 50 40
display_focus "$main"
before=$(display_windows)
xdotool key ctrl+a
about=$(display_new_box "$before" "^About Tessary$")
display_shot "$shots/tessary-about.png"
# "Close" sits at 120, 70 dialog units (two pixels each), 50 x 14.
display_click "$about" 290 154
display_closed "$about" "$main"

step "a popup of the menu bar by a click"
display_geometry "$main"
before=$(display_windows)
xdotool mousemove $((X + 18)) $((Y + 9)) click 1
popup=$(display_new_window "$before")
display_shot "$shots/tessary-menu.png"
xdotool key Escape
display_gone "$popup" || true

step "the full-size view and back"
display_settles 30 "the browser" "$home/browser.png"
xdotool mousemove --window "$main" 50 40 click --repeat 2 --delay 80 1
display_changes 30 "the full-size view" "$shots/tessary-full.png" "" "$(display_sum "$home/browser.png")"
display_settles 30 "the full-size view" "$shots/tessary-full.png"
display_alive
display_expect_content "$shots/tessary-full.png" 1000
xdotool key --window "$main" Escape
display_poll 30 display_shot_and "$shots/tessary-back.png" display_sum_not "$shots/tessary-back.png" "" \
  "$(display_sum "$shots/tessary-full.png")" || true
display_settles 30 "the browser" "$shots/tessary-back.png"
cmp -s "$shots/tessary-full.png" "$shots/tessary-back.png" && fail "the full-size view stayed"

step "a slide show strip by Ctrl+N"
xdotool key --window "$main" ctrl+n
display_changes 30 "the slide show strip" "$shots/tessary-dia.png" "" "$(display_sum "$shots/tessary-back.png")"
display_settles 30 "the slide show strip" "$shots/tessary-dia.png"
display_alive

step "Choose Path by Ctrl+P: a double click in the folder list enters a folder, the browser fills behind"
mkdir -p "$home/pics/more"
for i in 1 2 3 4 5 6 7 8; do convert -seed "$((i + 20))" -size 200x150 plasma:fractal "$home/pics/more/m$i.bmp"; done
xdotool key --window "$main" ctrl+p
path=$(display_window "^Choose Path$")
# The folder typed into the name box is entered; its list ends with "more".
display_click "$path" 100 45
display_focus "$path"
# The folder list (the name box's cursor blinks outside it).
display_geometry "$path"
list="180x300+$((X + 208))+$((Y + 60))"
display_settles 30 "Choose Path's folder list" "$home/path.png" "$list"
xdotool key ctrl+a
xdotool type "$home/pics"
xdotool key Return
display_changes 30 "the entered folder's list" "$home/path-entered.png" "$list" "$(display_sum "$home/path.png" "$list")"
display_settles 30 "the entered folder's list" "$home/path-entered.png" "$list"
# The folder list: "/", each part of the path, then the sub-folders, one
# 13-pixel row each, from 65 pixels below the dialog's top at x 208.
more=$(( $(tr -s '/' '\n' <<< "$home/pics" | grep -c .) + 1 ))
entered() { xdotool search --onlyvisible --name "^Tessary32 1.4 - \\[$home/pics/more/\\*\\.bmp\\]$" > /dev/null 2>&1; }
display_double_click_until 30 "the browser on the folder entered" "$path" 230 $((65 + more * 13 + 6)) entered
# The seventh and eighth thumbnails show right of the dialog (it ends at x 604).
display_wait_content 30 "$shots/tessary-choosepath.png" 100 "88x200+606+44"
display_close "$path" "$main" Escape

step "quit by Ctrl+Q"
xdotool key ctrl+q
display_wait_exit 30 || fail "exit status $?"
grep -q "^TmbCx=80" "$home/start/TESKARD.INI" || fail "the settings were not written"
grep -q "^WndRight=" "$home/start/TESKARD.INI" || fail "the window's place was not written"
