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
wm_open_help "$main" "^Limnery Hilfe$" "$shots/help-way-open.png"
help=$WM_HELP
wm_expect_on_screen "$main" "Limnery"

# text_area: the viewer's text (below its buttons) on the screen.
text_area() {
  display_geometry "$help"
  echo "$((WIDTH - 30))x$((HEIGHT - 80))+$X+$((Y + 40))"
}
# text NAME: a checksum of the viewer's text as shown now (the screen in $home/NAME.png).
text() {
  display_shot "$home/$1.png"
  display_sum "$home/$1.png" "$(text_area)"
}
text_is() { [ "$(text "$1")" = "$2" ]; }
# text_changes NAME SUM WHAT: waits until the text differs from SUM and has
# been drawn; sets shown to its checksum then.
text_changes() {
  display_changes 30 "$3" "$home/$1.png" "$(text_area)" "$2"
  display_settles 30 "$3" "$home/$1.png" "$(text_area)"
  shown=$(display_sum "$home/$1.png" "$(text_area)")
}
# button TEXT: a click on the viewer's button (Zurück, Vorwärts, Inhalt from the left).
button() {
  local x
  case $1 in Zurück) x=32 ;; Vorwärts) x=96 ;; Inhalt) x=158 ;; esac
  display_click "$help" "$x" 12
}

# F1 opens the contents at their top, as Inhalt shows them.
index=$(display_sum "$shots/help-way-open.png" "$(text_area)")
for forward in alt+Right Vorwärts; do
  step "Inhalt, a link, Zurück, then $forward"
  button Inhalt
  display_until 30 "the contents after Inhalt" text_is index "$index"
  xdotool key Tab
  text_changes tab "$index" "the first link marked after Tab"
  xdotool key Return
  text_changes topic "$shown" "the link's topic"
  topic=$shown
  [ "$topic" != "$index" ] || fail "the link showed no topic"
  display_shot "$shots/help-way-topic.png"
  button Zurück
  display_poll 30 text_is back "$index" || fail "Zurück did not show the contents again"
  if [ "$forward" = Vorwärts ]; then button Vorwärts; else xdotool key alt+Right; fi
  display_poll 30 text_is forward "$topic" || fail "$forward did not go forward to the link's topic"
  display_shot "$shots/help-way-$forward.png"
done

display_alive
# The keys back to Limnery, as a click on it gives them.
xdotool windowactivate --sync "$main" 2>/dev/null || true
display_focus "$main"
limnery_quit
