# tskrd32 under a window manager (openbox), by real keys: its start-up note
# is a dialog over the main window that asks for neither minimise nor
# maximise, and a minimise leaves it and the main window shown; F1 opens the
# help viewer wholly on the screen.
# Run by tools/display/run.sh: windows_wm_display.sh TSKRD32
source "$DISPLAY_TEST_LIB"
tskrd=$1
home=$DISPLAY_TEST_DIR
source "$(dirname "$DISPLAY_TEST_LIB")/wm.sh"
[ -f "$(dirname "$tskrd")/teskard.html" ] || fail "no teskard.html beside $tskrd"
mkdir -p "$home/pics" "$home/start"
printf '[Settings]\r\nPathDlgAfterStart=0\r\nImportantMsg=1\r\n' > "$home/start/TESKARD.INI"
convert -size 320x240 gradient:navy-gold "$home/pics/a.jpg"
shots=${DISPLAY_TEST_SHOTS:-$home}

step "openbox, then tskrd32 with a folder: its start-up note"
display_start_wm
cd "$home/start"
display_start "$tskrd" "$home/pics"
main=$(display_window "^Tessary32 1.4")
note=$(display_window "IMPORTANT MESSAGE" 10)
wm_check_dialog "$note" "$main" "the start-up note" "$shots/tskrd32-wm-note"
display_close "$note" "$main" Return

step "F1: the help viewer wholly on the screen"
wm_open_help "$main" "^Tessary Help$" "$shots/tskrd32-wm-help.png"
display_alive
display_stop
echo "passed"
