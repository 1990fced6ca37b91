# Limnery's dialogs and message boxes under a window manager (openbox), by
# real keys: each is a dialog over the main window that asks for neither
# minimise nor maximise, and a minimise leaves it and the main window shown.
# With ten picture windows all minimised, "W&eitere Fenster..." (its own
# letter) opens "Fenster auswählen" centred on the main window, the active
# window marked; the window chosen there comes up restored and active.
# Run by tools/display/run.sh: dialogs_wm_display.sh LIMNERY
source "$DISPLAY_TEST_LIB"
limnery=$1
source "$(dirname "$0")/limnery_display_start.sh"
source "$(dirname "$DISPLAY_TEST_LIB")/wm.sh"

pics=()
for i in $(seq 1 10); do
  convert -size 320x240 "xc:rgb($((i * 20)),$((255 - i * 20)),90)" -type TrueColor "BMP3:$home/pics/b$i.bmp"
  pics+=("$home/pics/b$i.bmp")
done

step "openbox, then Limnery with ten pictures"
display_start_wm
display_start "$limnery" "${pics[@]}"
main=$(display_window "^Limnery")
xdotool windowactivate --sync "$main" 2>/dev/null || true
display_focus "$main"
display_geometry "$main"
# The pictures all open before the program draws them: once a picture
# window's caption shows, the ten are there.
limnery_child "$shots/dialogs-start.png"

# menu LETTER KEY: the menu by its letter, then the entry by its letter.
menu() {
  limnery_menu "$1"
  xdotool key "$2"
}
# caption_width SHOT: the width of the active caption on the screen taken as SHOT (0: none).
caption_width() {
  local box
  box=$(caption_extent "$1")
  echo "${box%%x*}"
}
minimised() { display_shot "$1" && (($(caption_width "$1") > 0 && $(caption_width "$1") <= 170)); }
restored() { display_shot "$1" && (($(caption_width "$1") > 200)); }

step "Info über Limnery"
menu h o
about=$(display_window "^Info über Limnery$" 10)
wm_check_dialog "$about" "$main" "Info über Limnery" "$shots/dialogs-about"
xdotool key Return
display_gone "$about"

step "Fenster auswählen, by its own letter, with every window minimised"
menu f s  # alle zu &Symbolen
display_poll 30 minimised "$shots/dialogs-icons.png" || true
limnery_caption "$shots/dialogs-icons.png"
[ "$cw" -le 170 ] || fail "the active window is not minimised (its caption is $cw wide)"
menu f e  # W&eitere Fenster...
list=$(display_window "^Fenster auswählen$" 10)
wm_ready "$list" "Fenster auswählen" "$home/list.png"
wm_frame "$main"
mx=$((FX + FW / 2)) my=$((FY + FH / 2))
wm_frame "$list"
lx=$((FX + FW / 2)) ly=$((FY + FH / 2))
echo "   centres: main $mx,$my, list $lx,$ly"
# Within the difference of the two frames' title bars.
((lx - mx <= 12 && mx - lx <= 12 && ly - my <= 12 && my - ly <= 12)) || fail "the list is not centred on the main window"
wm_check_dialog "$list" "$main" "Fenster auswählen" "$shots/dialogs-window-list"
# The active window (the last opened, at the end) is selected: one up is the ninth.
xdotool key Up Return
display_gone "$list"
display_poll 30 restored "$shots/dialogs-chosen.png" || true
limnery_caption "$shots/dialogs-chosen.png"
[ "$cw" -gt 200 ] || fail "the window chosen stayed minimised (its caption is $cw wide)"

step "the editor's question: Datei > neu, a letter, Datei > schließen"
before=$(caption_extent "$shots/dialogs-chosen.png")
menu d n
# The editor's window comes active, its caption at a place of its own.
caption_moved() { display_shot "$home/editor.png" && [ "$(caption_extent "$home/editor.png")" != "$before" ] && caption_shown "$home/editor.png"; }
display_until 30 "the editor's window" caption_moved
limnery_caption "$home/editor.png"
# Its first line: white with at most the caret before the letters, drawn with many shades after.
first_line="300x20+$cx+$((cy + ch + 24))"
display_has_content "$home/editor.png" 4 "$first_line" && fail "the new editor is not empty"
xdotool type --delay 20 "abc"
display_wait_content 30 "$shots/dialogs-editor.png" 4 "$first_line"
menu d c
# The box is called "Limnery", as the main window is.
other_limnery() { xdotool search --onlyvisible --name '^Limnery$' 2>/dev/null | grep -vx "$main" | head -1 | grep .; }
display_until 10 "the question" other_limnery
box=$(other_limnery)
wm_check_dialog "$box" "$main" "the save question" "$shots/dialogs-question"
xdotool key alt+n
display_gone "$box"

display_alive
limnery_quit
