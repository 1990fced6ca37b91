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
sleep 0.5
display_geometry "$main"
mx=$X my=$Y mw=$WIDTH
display_shot "$shots/quillet-main.png"
display_expect_content "$shots/quillet-main.png" 1000 "400x300+$((mx + 10))+$((my + 20))"
# The version label, in the settings column right of the buttons.
display_expect_content "$shots/quillet-main.png" 3 "16x110+$((mx + mw - 141 + 118))+$((my + 127))"

# popup entry (fraction of the menu's height), window, button to press (x y).
open_from_menu() {
  local entry=$1 title=$2
  local before menu
  before=$(display_windows)
  display_click "$main" 150 150 3
  menu=$(display_new_window "$before")
  display_geometry "$menu"
  display_click "$menu" 40 $((HEIGHT * entry / 100))
  display_gone "$menu"
  display_window "^$title\$"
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
sleep 0.5
display_geometry "$win"
display_shot "$shots/quillet-webbuilder.png"
# The folder tree holds folders: more than a blank list.
display_expect_content "$shots/quillet-webbuilder.png" 10 "240x170+$((X + 18))+$((Y + 50))"
display_click "$win" 421 266
display_gone "$win"
display_alive
step "click the picture"
display_click "$main" 200 160
display_alive

step "Beenden"
display_click "$main" $((mw - 141 + 24 + 44)) $((208 + 12))
status=0
display_wait_exit 20 || status=$?
[ "$status" -eq 0 ] || fail "Quillet ended with status $status"
echo "passed"
