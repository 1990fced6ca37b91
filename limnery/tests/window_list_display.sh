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
# menu KEYS...: the Fenster menu by its letter, then the keys.
menu() {
  xdotool key alt+f
  sleep 0.6
  xdotool key "$@"
  sleep 0.8
}
# open_list: "Weitere Fenster..." (the last entry); echoes its dialog.
open_list() {
  menu Up Return
  local dlg
  dlg=$(display_window "^Fenster auswählen$" 10)
  # The keys to the dialog, as a window manager gives them to a new window.
  xdotool windowfocus --sync "$dlg"
  sleep 0.3
  echo "$dlg"
}
# more KEYS...: the list, the keys in it and Enter; it closes and does not come again.
more() {
  local dlg
  dlg=$(open_list)
  xdotool key "$@"
  sleep 0.3
  display_shot "$shots/windowlist-dialog.png"
  xdotool key Return
  display_gone "$dlg"
  limnery_no_window "Fenster auswählen" 1 "the list opened a second time"
}
# record WHAT: the window shown now is one not seen before; it is WHAT's.
declare -A seen
record() {
  local c
  c=$(shown)
  echo "   $1: $c"
  [ -z "${seen[$c]:-}" ] || fail "$1 shows the window of ${seen[$c]}"
  seen[$c]=$1
}

step "twelve pictures from the command line"
display_start "$limnery" "${pics[@]}"
main=$(display_window "^Limnery")
sleep 4
xdotool windowfocus --sync "$main"
display_geometry "$main"
display_shot "$shots/windowlist-start.png"

step "the Fenster menu"
xdotool key alt+f
sleep 0.8
display_shot "$shots/windowlist-menu.png"
xdotool key Escape Escape
sleep 0.4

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
xdotool key Home Escape
display_gone "$dlg"
sleep 0.5
[ "$(shown)" = "$before" ] || fail "Escape changed the active window"
display_alive
limnery_quit
