# Limnery's help on a real display, by real keys, under openbox ("wm") or
# without a window manager: F1 held until the help viewer has the keyboard
# leaves no help mode behind (Datei > öffnen... opens its dialog, and so it
# does after Shift+F1 and Escape, and Beenden ends the program); Escape,
# Ctrl+W and its "Schließen" button close the viewer; F1 in the file dialog
# "Öffnen" and in "Info über Limnery" opens the viewer over the dialog at the
# dialog's topic, and the viewer takes keys while the dialog stays. Nothing
# is clicked to give a window the keyboard once the main window has it:
# each dialog and the viewer take it as they open and give it back as they
# close.
# Run by tools/display/run.sh: help_keys_display.sh LIMNERY [wm]
source "$DISPLAY_TEST_LIB"
source "$(dirname "$DISPLAY_TEST_LIB")/help_topics.sh"
limnery=$1
source "$(dirname "$0")/limnery_display_start.sh"
help_window_manager "${2:-}"

# The program in a folder of its own, beside a help page of the test's.
help_own_folder "$limnery" "$home/bin"
limnery=$HELP_PROGRAM
help_topic_page "$home/bin/Limnery.html" "Limnery Hilfe" index 24332 2009 24334

# open_dialog: Datei > öffnen... by its letters in the main window, which
# has the keyboard; sets dialog to the window that opens, once it has the
# keyboard, and fails when it is the help viewer.
open_dialog() {
  local before
  display_focus "$main"
  before=$(display_windows)
  limnery_menu d
  xdotool key f
  display_gone "$popup"
  dialog=$(display_new_box "$before" "^(Öffnen|Limnery Hilfe)$")
  [ "$(xdotool getwindowname "$dialog")" = "Öffnen" ] ||
    fail "Datei > öffnen... opened \"$(xdotool getwindowname "$dialog")\", not its dialog"
}

# close_dialog: Escape in the dialog; the main window has the keyboard back.
close_dialog() { display_close "$dialog" "$main" Escape; }

step "start"
limnery_start

step "F1 held until the help viewer has the keys; Escape closes it"
display_click "$main" 400 300
display_focus "$main"
xdotool keydown F1
help=$(display_window "^Limnery Hilfe$" 20)
display_focus "$help"
xdotool keyup F1
help_expect_topic "$help" index "$shots/help-keys-held.png"
display_close "$help" "$main" Escape

step "Datei > öffnen... opens its dialog"
open_dialog
close_dialog

step "Shift+F1, Escape: Datei > öffnen... opens its dialog"
display_focus "$main"
xdotool key shift+F1
xdotool key Escape
open_dialog

step "F1 in Öffnen: its topic over it"
help_in_dialog "$dialog" "^Limnery Hilfe$" 24332 index ctrl+w "$shots/help-keys-open"
close_dialog

step "F1 in Info über Limnery: its topic over it; Schließen closes the viewer"
display_focus "$main"
before=$(display_windows)
limnery_menu h
xdotool key o
about=$(display_new_box "$before" "^Info über Limnery$" 20)
help_in_dialog "$about" "^Limnery Hilfe$" 2009 index Escape "$shots/help-keys-about"
help_close_by_button "$about" "^Limnery Hilfe$" Deutsch
display_close "$about" "$main" Return

limnery_quit
