# Limnery's menu bar on a real display: Escape in a popup opened by its
# letter closes it and leaves its title marked, Right and Down then open
# another title, a second Escape leaves the bar; a bar marked with F10 is
# let go when another program's window takes the keys, and stays unmarked
# when Limnery has them again.
# Run by tools/display/run.sh: menu_escape_display.sh LIMNERY
source "$DISPLAY_TEST_LIB"
limnery=$1
source "$(dirname "$0")/limnery_display_start.sh"

# keys SHOT KEYS...: presses the keys, takes the screen; echoes the number of popups open.
keys() {
  local shot=$1
  shift
  xdotool key "$@"
  sleep 0.7
  display_shot "$shot"
  comm -13 <(echo "$base") <(display_windows) | grep -c . || true
}

limnery_start
sleep 0.8
xdotool windowfocus --sync "$main"
display_geometry "$main"
base=$(display_windows)
display_shot "$shots/escape-start.png"
plain=$(bar_strip "$shots/escape-start.png")

step "Alt+D opens Datei, Escape steps back to its title"
[ "$(keys "$shots/escape-open.png" alt+d)" = 1 ] || fail "alt+d opened no popup"
[ "$(keys "$shots/escape-back.png" Escape)" = 0 ] || fail "Escape left the popup open"
marked=$(bar_strip "$shots/escape-back.png")
[ "$marked" != "$plain" ] || fail "Escape left no title marked"

step "Right and Down open another title from there (bearbeiten, greyed, is passed by)"
[ "$(keys "$shots/escape-right.png" Right Right)" = 0 ] || fail "Right opened a popup"
[ "$(bar_strip "$shots/escape-right.png")" != "$marked" ] || fail "Right did not move the mark"
[ "$(keys "$shots/escape-next.png" Down)" = 1 ] || fail "Down opened no popup"

step "Escape twice leaves the bar"
[ "$(keys "$shots/escape-once.png" Escape)" = 0 ] || fail "Escape left the popup open"
[ "$(bar_strip "$shots/escape-once.png")" != "$plain" ] || fail "the first Escape left the bar"
[ "$(keys "$shots/escape-twice.png" Escape)" = 0 ] || fail "a popup opened"
[ "$(bar_strip "$shots/escape-twice.png")" = "$plain" ] || fail "the second Escape left the bar marked"

step "F10 marks the bar; another program's window takes the keys"
[ "$(keys "$shots/escape-f10.png" F10)" = 0 ] || fail "F10 opened a popup"
[ "$(bar_strip "$shots/escape-f10.png")" != "$plain" ] || fail "F10 marked no title"
xmessage -geometry +700+600 "ein anderes Programm" &
other_pid=$!
trap 'kill $other_pid 2>/dev/null || true; display_cleanup' EXIT
other=$(display_window "^xmessage$")
base=$(display_windows)
xdotool windowfocus --sync "$other"
sleep 0.8
display_shot "$shots/escape-away.png"
[ "$(bar_strip "$shots/escape-away.png")" = "$plain" ] || fail "the bar stayed marked while another window had the keys"

step "back in Limnery the bar is not marked and Down opens nothing"
xdotool windowfocus --sync "$main"
sleep 0.5
[ "$(keys "$shots/escape-return.png" Down)" = 0 ] || fail "Down opened a popup of a bar let go"
[ "$(bar_strip "$shots/escape-return.png")" = "$plain" ] || fail "the bar is marked again"
kill "$other_pid" 2>/dev/null || true
display_alive
limnery_quit
