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
# The pictures open one by one after the window shows: the tenth one's
# entry in the window menu is the last thing that comes.
sleep 4
display_shot "$shots/dialogs-start.png"

# menu LETTER KEY: the menu by its letter, then the entry by its letter.
menu() {
  xdotool key "alt+$1"
  sleep 0.6
  xdotool key "$2"
}

step "Info über Limnery"
menu h o
about=$(display_window "^Info über Limnery$" 10)
sleep 0.5
wm_check_dialog "$about" "$main" "Info über Limnery" "$shots/dialogs-about"
xdotool key Return
display_gone "$about"

step "Fenster auswählen, by its own letter, with every window minimised"
menu f s  # alle zu &Symbolen
sleep 1
display_shot "$shots/dialogs-icons.png"
limnery_caption "$shots/dialogs-icons.png"
[ "$cw" -le 170 ] || fail "the active window is not minimised (its caption is $cw wide)"
menu f e  # W&eitere Fenster...
list=$(display_window "^Fenster auswählen$" 10)
sleep 0.5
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
sleep 1
display_shot "$shots/dialogs-chosen.png"
limnery_caption "$shots/dialogs-chosen.png"
[ "$cw" -gt 200 ] || fail "the window chosen stayed minimised (its caption is $cw wide)"

step "the editor's question: Datei > neu, a letter, Datei > schließen"
menu d n
sleep 1.5
xdotool type --delay 20 "abc"
sleep 0.3
menu d c
# The box is called "Limnery", as the main window is.
other_limnery() { xdotool search --onlyvisible --name '^Limnery$' 2>/dev/null | grep -vx "$main" | head -1 | grep .; }
display_until 10 "the question" other_limnery
box=$(other_limnery)
sleep 0.5
wm_check_dialog "$box" "$main" "the save question" "$shots/dialogs-question"
xdotool key alt+n
display_gone "$box"

display_alive
limnery_quit
