# Quillet on a real display: starts with a photograph, opens and closes each
# popup window through real clicks, clicks the picture and quits.
# Run by tools/display/run.sh: display_smoke.sh QUILLET
source "$DISPLAY_TEST_LIB"
quillet=$1
source "$(dirname "$0")/quillet_display_start.sh"
convert -seed 7 -size 1600x1200 plasma:fractal -blur 0x1 -quality 90 "$photo"

step "start with a photograph"
display_start "$quillet" "$photo"
main=$(display_window "^photo.jpg - Quillet$")
quillet_drawn
display_wait_content 30 "$shots/quillet-main.png" 1000 "400x300+$((mx + 10))+$((my + 20))"
# The version label, in the settings column right of the buttons.
display_expect_content "$shots/quillet-main.png" 3 "16x110+$((mx + mw - 141 + 118))+$((my + 127))"

# open_from_menu PERCENT TITLE: the popup entry at PERCENT of the menu's height, and its window.
open_from_menu() {
  quillet_menu "$1"
  display_window "^$2\$"
}

step "JPG-Qualität, then OK"
win=$(open_from_menu 37 "JPG-Qualität")
display_click "$win" 109 11
display_gone "$win"
display_alive
step "click the picture"
display_click "$main" 200 160
display_alive

step "Webseite erstellen, then Schliessen"
win=$(open_from_menu 12 "Webseite erstellen")
display_geometry "$win"
# The folder tree holds folders: more than a blank list.
display_wait_content 30 "$shots/quillet-webbuilder.png" 10 "240x170+$((X + 18))+$((Y + 50))"
display_click "$win" 421 266
display_gone "$win"
display_alive
step "click the picture"
display_click "$main" 200 160
display_alive

step "Beenden"
quillet_quit
echo "passed"
