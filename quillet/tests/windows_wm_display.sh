# Quillet under a window manager (openbox), by real clicks: the box of the
# popup menu's "Inf&o..." is a dialog over the main window that asks for
# neither minimise nor maximise, and a minimise leaves it and the main
# window shown; F1 opens the help viewer wholly on the screen.
# Run by tools/display/run.sh: windows_wm_display.sh QUILLET
source "$DISPLAY_TEST_LIB"
quillet=$1
[ -f "$(dirname "$quillet")/Quillet.htm" ] || fail "no Quillet.htm beside $quillet"
source "$(dirname "$0")/quillet_display_start.sh"
source "$(dirname "$DISPLAY_TEST_LIB")/wm.sh"
convert -size 640x480 gradient:navy-gold -quality 90 "$photo"

step "openbox, then Quillet with a photograph"
display_start_wm
display_start "$quillet" "$photo"
main=$(display_window "^photo.jpg - Quillet$")
wm_ready "$main" "the main window" "$shots/quillet-wm-main.png"
display_geometry "$main"
mw=$WIDTH

step "Inf&o..."
quillet_menu 92
box=$(display_window "^Quillet *$" 10)
wm_check_dialog "$box" "$main" "the Info box" "$shots/quillet-wm-info"
display_close "$box" "$main" Return

step "F1: the help viewer wholly on the screen"
wm_open_help "$main" "^Quillet Hilfe$" "$shots/quillet-wm-help.png"
display_alive
display_stop
echo "passed"
