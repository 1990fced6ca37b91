# Limnery's menu bar on a real display: Escape in a popup opened by its
# letter closes it and leaves its title marked, Right and Down then open
# another title, a second Escape leaves the bar; a bar marked with F10 is
# let go when another program's window takes the keys, and stays unmarked
# when Limnery has them again.
# Run by tools/display/run.sh: menu_escape_display.sh LIMNERY
source "$DISPLAY_TEST_LIB"
limnery=$1
source "$(dirname "$0")/limnery_display_start.sh"

# popups: the number of popups open.
popups() { comm -13 <(echo "$base") <(display_windows) | grep -c . || true; }
popups_are() { [ "$(popups)" = "$1" ]; }
# keys SHOT WANT KEYS...: presses the keys, waits until WANT popups are open
# (30 s at most) and takes the screen; echoes the number of popups open.
keys() {
  local shot=$1 want=$2
  shift 2
  xdotool key "$@"
  display_poll 30 popups_are "$want" || true
  display_shot "$shot"
  popups
}

limnery_start
xdotool windowfocus --sync "$main"
display_geometry "$main"
base=$(display_windows)
display_shot "$shots/escape-start.png"
plain=$(bar_strip "$shots/escape-start.png")

step "Alt+D opens Datei, Escape steps back to its title"
[ "$(keys "$shots/escape-open.png" 1 alt+d)" = 1 ] || fail "alt+d opened no popup"
[ "$(keys "$shots/escape-back.png" 0 Escape)" = 0 ] || fail "Escape left the popup open"
bar_changes "$shots/escape-back.png" "$plain" "Escape left no title marked"
marked=$(bar_strip "$shots/escape-back.png")

step "Right and Down open another title from there (bearbeiten, greyed, is passed by)"
xdotool key Right Right
bar_changes "$shots/escape-right.png" "$marked" "Right did not move the mark"
[ "$(popups)" = 0 ] || fail "Right opened a popup"
[ "$(keys "$shots/escape-next.png" 1 Down)" = 1 ] || fail "Down opened no popup"

step "Escape twice leaves the bar"
[ "$(keys "$shots/escape-once.png" 0 Escape)" = 0 ] || fail "Escape left the popup open"
[ "$(bar_strip "$shots/escape-once.png")" != "$plain" ] || fail "the first Escape left the bar"
xdotool key Escape
bar_shows "$shots/escape-twice.png" "$plain" "the second Escape left the bar marked"
[ "$(popups)" = 0 ] || fail "a popup opened"

step "F10 marks the bar; another program's window takes the keys"
xdotool key F10
bar_changes "$shots/escape-f10.png" "$plain" "F10 marked no title"
[ "$(popups)" = 0 ] || fail "F10 opened a popup"
xmessage -geometry +700+600 "ein anderes Programm" &
other_pid=$!
trap 'kill $other_pid 2>/dev/null || true; display_cleanup' EXIT
other=$(display_window "^xmessage$")
base=$(display_windows)
xdotool windowfocus --sync "$other"
bar_shows "$shots/escape-away.png" "$plain" "the bar stayed marked while another window had the keys"

step "back in Limnery the bar is not marked and Down opens nothing"
xdotool windowfocus --sync "$main"
xdotool key Down
# Nothing is to come of Down: there is nothing to wait for, so it is given a
# second to open a popup or mark the bar before the screen is looked at.
sleep 1 # nothing to observe: see above
display_shot "$shots/escape-return.png"
[ "$(popups)" = 0 ] || fail "Down opened a popup of a bar let go"
[ "$(bar_strip "$shots/escape-return.png")" = "$plain" ] || fail "the bar is marked again"
kill "$other_pid" 2>/dev/null || true
display_alive
limnery_quit
