# Limnery's menu bar from the keyboard on a real display: on a fresh start
# Alt+D, Alt+B, Alt+F and Alt+H each open the popup of their own title, with
# no child window, a view window and an editing window active; "bearbeiten"
# is greyed without an editing window, so Alt+B selects it in the bar and
# opens nothing. F10 and Alt alone select the bar.
# Run by tools/display/run.sh: menu_keys_display.sh LIMNERY
source "$DISPLAY_TEST_LIB"
limnery=$1
source "$(dirname "$0")/limnery_display_start.sh"

# start CASE: a fresh Limnery with no child ("none"), a view window of the
# picture from the command line ("view") or an editing window opened with
# Datei > öffnen ("edit"). Sets MAIN, X, Y (the main window's place).
start() {
  if [ "$1" = view ]; then display_start "$limnery" "$picture"; else display_start "$limnery"; fi
  MAIN=$(display_window "^Limnery")
  main=$MAIN
  limnery_drawn
  [ "$1" = view ] && limnery_child "$home/child.png"
  xdotool windowactivate --sync "$MAIN" >/dev/null 2>&1 || xdotool windowfocus --sync "$MAIN"
  if [ "$1" = edit ]; then
    # The dialog gives the keyboard back to the main window as it closes.
    limnery_open "$picture"
    display_window "^Limnery" >/dev/null
    limnery_child "$home/child.png"
  fi
  display_geometry "$MAIN"
}

# popup KEYS SHOT: presses KEYS; echoes the left edge of the one window that
# opened (the popup), "none" when none did. The screen goes to SHOT once the
# keys have changed the menu bar (a popup opens as its title is marked).
popup() {
  local before new strip
  before=$(display_windows)
  display_shot "$2"
  strip=$(bar_strip "$2")
  xdotool key $1
  bar_changes "$2" "$strip" "$1 changed nothing in the menu bar"
  # The bar changes with the first of several keys: the last opens a popup.
  if [ "$(wc -w <<<"$1")" -gt 1 ]; then
    display_poll 30 display_new_window_is "$before" || true
    display_shot "$2"
  fi
  new=$(comm -13 <(echo "$before") <(display_windows))
  if [ -z "$new" ]; then echo none; return; fi
  [ "$(echo "$new" | wc -l)" -eq 1 ] || fail "$1 opened $(echo "$new" | wc -l) windows"
  eval "$(xdotool getwindowgeometry --shell "$new" | sed 's/^/P/')"
  echo "$PX"
}

# windows_are LIST: the visible windows are those of LIST (a popup has closed).
windows_are() { [ "$(display_windows)" = "$1" ]; }

declare -A left
for case in none view edit; do
  for letter in d b f h; do
    step "$case: alt+$letter on a fresh start"
    start "$case"
    display_shot "$shots/menukeys-$case-before.png"
    strip=$(bar_strip "$shots/menukeys-$case-before.png")
    at=$(popup "alt+$letter" "$shots/menukeys-$case-$letter.png")
    if [ "$letter" = b ] && [ "$case" != edit ]; then
      # The greyed title is selected in the bar, nothing opens.
      [ "$at" = none ] || fail "$case: alt+b opened a popup at $at though bearbeiten is greyed"
      [ "$(bar_strip "$shots/menukeys-$case-$letter.png")" != "$strip" ] || fail "$case: alt+b selected no title"
      xdotool key Escape
      bar_shows "$shots/menukeys-$case-left.png" "$strip" "$case: Escape left the bar selected"
    else
      [ "$at" != none ] || fail "$case: alt+$letter opened nothing"
      left[$case$letter]=$((at - X))
      echo "   popup at $((at - X))"
    fi
    display_alive
    display_stop
  done
done

step "each letter its own title, the same in every case"
base=${left[noned]}
[ "$base" -ge -2 ] && [ "$base" -le 30 ] || fail "alt+d's popup is not under Datei ($base)"
for case in none view edit; do
  [ "${left[${case}d]}" -lt "${left[${case}f]}" ] && [ "${left[${case}f]}" -lt "${left[${case}h]}" ] ||
    fail "$case: the popups of d, f, h are not in the titles' order (${left[${case}d]} ${left[${case}f]} ${left[${case}h]})"
  for letter in d f h; do
    [ "${left[$case$letter]}" = "${left[none$letter]}" ] || fail "$case: alt+$letter opened another title"
  done
done
[ "${left[editd]}" -lt "${left[editb]}" ] && [ "${left[editb]}" -lt "${left[editf]}" ] ||
  fail "edit: alt+b's popup is not between Datei's and Fenster's"

step "F10 and Alt alone select the bar; Down opens the selected title"
start none
display_shot "$shots/menukeys-bar-before.png"
strip=$(bar_strip "$shots/menukeys-bar-before.png")
for key in F10 alt; do
  at=$(popup "$key" "$shots/menukeys-bar-$key.png")
  [ "$at" = none ] || fail "$key opened a popup"
  [ "$(bar_strip "$shots/menukeys-bar-$key.png")" != "$strip" ] || fail "$key selected no title"
  shown=$(display_windows)
  at=$(popup "Right Right Down" "$shots/menukeys-bar-$key-down.png")
  [ "$at" != none ] && [ $((at - X)) = "${left[nonef]}" ] || fail "after $key, Right Right Down did not open Fenster ($at)"
  # The first Escape steps back to the title, the second leaves the bar; the
  # second is typed once the popup has gone, which holds the keyboard until then.
  xdotool key Escape
  display_until 20 "the popup's end on Escape" windows_are "$shown"
  xdotool key Escape
  bar_shows "$shots/menukeys-bar-$key-closed.png" "$strip" "the bar stayed selected after $key"
done

step "once menus have been opened, by keys or by a click, the letters stay the same"
windows=$(display_windows)
display_click "$MAIN" 20 8
clicked=$(display_new_window "$windows")
xdotool key Escape
display_gone "$clicked"
for letter in h d f h d; do
  at=$(popup "alt+$letter" "$shots/menukeys-again-$letter.png")
  [ "$at" != none ] && [ $((at - X)) = "${left[none$letter]}" ] || fail "alt+$letter opened another title ($at)"
  xdotool key Escape
  display_until 30 "the end of the alt+$letter popup" windows_are "$windows"
done
display_stop
echo "passed"
