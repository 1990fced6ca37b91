# Limnery's help viewer under a window manager (openbox), by real keys and
# clicks: F1 opens it wholly on the screen; a link of the contents (Tab,
# Return), then "Zurück", then forward (Alt+Right, or the "Vorwärts"
# button) shows the link's topic again, not the contents.
# Run by tools/display/run.sh: help_way_display.sh LIMNERY
source "$DISPLAY_TEST_LIB"
limnery=$1
source "$(dirname "$0")/limnery_display_start.sh"
source "$(dirname "$DISPLAY_TEST_LIB")/wm.sh"
[ -f "$(dirname "$limnery")/Limnery.html" ] || fail "no Limnery.html beside $limnery"

step "openbox, Limnery, F1"
display_start_wm
limnery_start
xdotool windowactivate --sync "$main" 2>/dev/null || true
sleep 0.5
xdotool key F1
help=$(display_window "^Limnery Hilfe$" 10)
sleep 1
display_shot "$shots/help-way-open.png"
wm_expect_on_screen "$help" "the help viewer"
wm_expect_on_screen "$main" "Limnery"

# text NAME: a checksum of the viewer's text (below its buttons) as shown now.
text() {
  display_geometry "$help"
  import -window root -crop "$((WIDTH - 30))x$((HEIGHT - 80))+$X+$((Y + 40))" +repage "$home/$1.png"
  convert "$home/$1.png" -format %# info:
}
# button TEXT: a click on the viewer's button (Zurück, Vorwärts, Inhalt from the left).
button() {
  local x
  case $1 in Zurück) x=32 ;; Vorwärts) x=96 ;; Inhalt) x=158 ;; esac
  display_click "$help" "$x" 12
  sleep 0.5
}

for forward in alt+Right Vorwärts; do
  step "Inhalt, a link, Zurück, then $forward"
  button Inhalt
  index=$(text index)
  xdotool key Tab
  sleep 0.3
  xdotool key Return
  sleep 0.8
  topic=$(text topic)
  [ "$topic" != "$index" ] || fail "the link showed no topic"
  display_shot "$shots/help-way-topic.png"
  button Zurück
  [ "$(text back)" = "$index" ] || fail "Zurück did not show the contents again"
  if [ "$forward" = Vorwärts ]; then button Vorwärts; else xdotool key alt+Right; sleep 0.8; fi
  display_shot "$shots/help-way-$forward.png"
  [ "$(text forward)" = "$topic" ] || fail "$forward did not go forward to the link's topic"
done

display_alive
# The keys back to Limnery, as a click on it gives them.
xdotool windowactivate --sync "$main" 2>/dev/null || true
sleep 0.5
limnery_quit
