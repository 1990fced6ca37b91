# Limnery's window list on a real display with twelve picture windows: the
# Fenster menu reaches nine of them by their numbers and the others through
# its last entry "Weitere Fenster...", whose dialog lists all twelve; each
# window chosen comes to the top.
# Run by tools/display/run.sh: window_list_display.sh LIMNERY
source "$DISPLAY_TEST_LIB"
limnery=$1
source "$(dirname "$0")/limnery_display_start.sh"

# Twelve pictures of twelve colours, large enough that the cascaded
# windows all cover one place.
pics=()
for i in $(seq 1 12); do
  convert -size 480x360 "xc:rgb($((i * 20)),$((255 - i * 20)),$(( (i * 71) % 256 )))" -type TrueColor "BMP3:$home/pics/b$i.bmp"
  pics+=("$home/pics/b$i.bmp")
done

# shown: the colour at the place all windows cover.
shown() {
  display_shot "$home/shown.png"
  convert "$home/shown.png" -crop "1x1+$((X + 300))+$((Y + 330))" -format '%[pixel:p{0,0}]' info:
}
shown_not() { [ "$(shown)" != "$1" ]; }
# menu KEYS...: the Fenster menu by its letter, then the keys; the menu gone.
menu() {
  limnery_menu f
  xdotool key "$@"
  display_gone "$popup"
}
# open_list: "Weitere Fenster..." (the last entry); echoes its dialog once it
# has the keyboard.
open_list() {
  local before
  before=$(display_windows)
  menu Up Return
  display_new_box "$before" "^Fenster auswählen$" 30
}
# list_area DIALOG: the dialog's part of the screen; sets listed to its checksum now.
list_area() {
  local X Y WIDTH HEIGHT
  display_geometry "$1"
  echo "${WIDTH}x${HEIGHT}+$X+$Y"
}
# more KEYS...: the list, the keys in it and Enter; it closes and does not come again.
more() {
  local dlg
  dlg=$(open_list)
  display_settles 30 "the list" "$home/list.png" "$(list_area "$dlg")"
  listed=$(display_sum "$home/list.png" "$(list_area "$dlg")")
  xdotool key "$@"
  # The list shows the entry the keys chose.
  display_changes 30 "the keys' choice in the list" "$shots/windowlist-dialog.png" "$(list_area "$dlg")" "$listed"
  display_settles 30 "the list" "$shots/windowlist-dialog.png" "$(list_area "$dlg")"
  xdotool key Return
  display_gone "$dlg"
  limnery_no_window "Fenster auswählen" 1 "the list opened a second time"
}
# record WHAT: the window shown now is one not seen before; it is WHAT's.
# The window chosen comes to the top: the colour changes from LAST.
declare -A seen
last=""
record() {
  local c
  display_poll 30 shown_not "$last" || true
  c=$(shown)
  last=$c
  echo "   $1: $c"
  [ -z "${seen[$c]:-}" ] || fail "$1 shows the window of ${seen[$c]}"
  seen[$c]=$1
}

step "twelve pictures from the command line"
display_start "$limnery" "${pics[@]}"
main=$(display_window "^Limnery")
xdotool windowfocus --sync "$main"
display_geometry "$main"
# All twelve opened: the twelfth window's number in the Fenster menu.
display_poll 60 display_shot_and "$shots/windowlist-start.png" caption_shown "$shots/windowlist-start.png" || true
display_settles 60 "twelve picture windows" "$shots/windowlist-start.png" "$(limnery_area)"
last=$(shown)

step "the Fenster menu"
limnery_menu f
display_settles 30 "the Fenster menu" "$shots/windowlist-menu.png" "$(limnery_area)"
# The second Escape, which leaves the bar, once the popup that holds the keyboard has gone.
xdotool key Escape
display_gone "$popup"
xdotool key Escape

step "the first nine by their numbers"
for k in 1 2 3 4 5 6 7 8 9; do
  menu "$k"
  record "entry $k"
done
display_shot "$shots/windowlist-ninth.png"

step "the others through Weitere Fenster..."
# The list starts at the active window: the one after it is one Down away.
for n in 10 11 12; do
  more Down
  record "list entry $n"
done
display_shot "$shots/windowlist-twelfth.png"

step "Escape in the dialog keeps the active window"
before=$(shown)
dlg=$(open_list)
display_settles 30 "the list" "$home/list-open.png" "$(list_area "$dlg")"
xdotool key Home
display_changes 30 "Home's choice in the list" "$home/list.png" "$(list_area "$dlg")" \
  "$(display_sum "$home/list-open.png" "$(list_area "$dlg")")"
xdotool key Escape
display_gone "$dlg"
# Escape changes nothing, which nothing shows: the screen is looked at once
# the program has drawn what the dialog left.
display_settles 30 "the windows below the list" "$home/after.png" "$(limnery_area)"
[ "$(shown)" = "$before" ] || fail "Escape changed the active window"
display_alive
limnery_quit
