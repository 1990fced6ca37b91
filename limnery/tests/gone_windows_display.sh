# Limnery's boxes and dialogs whose window another client of the display
# destroys (XDestroyWindow), under openbox ("wm") or without a window
# manager: the question about a changed picture, Qt's file dialog "Öffnen",
# the program's own dialog "Info über Limnery" and a popup menu each end as
# their Escape would, and the program goes on: the question's Escape is
# "Abbrechen", so the picture and the program stay, and "Beenden" asks again.
# Run by tools/display/run.sh: gone_windows_display.sh LIMNERY [wm]
source "$DISPLAY_TEST_LIB"
limnery=$1
source "$(dirname "$0")/limnery_display_start.sh"
if [ "${2:-}" = wm ]; then
  source "$(dirname "$DISPLAY_TEST_LIB")/wm.sh"
  display_start_wm
fi

# keyboard: the main window takes the keyboard, with or without a window manager.
keyboard() {
  display_click "$main" 400 300
  display_focus "$main"
}

# destroyed WHAT ID: the window is destroyed from outside; the program lives
# on and shows it no more.
destroyed() {
  display_destroy_window "$2" || fail "$1 could not be destroyed"
  display_gone "$2" 20
  display_alive
}

# shown BEFORE NAME: the id of the window NAME not in BEFORE, once it shows
# (nothing is typed into it: it need not have the keyboard).
shown() {
  display_poll 30 display_new_window_is "$1" "$2" || { display_alive; fail "no window \"$2\" within 30 s"; }
  echo "$display_new_id"
}

# goes_on WHAT: the program answers keys again: "&Datei" opens and Escape closes it.
goes_on() {
  keyboard
  limnery_menu d
  xdotool key Escape
  display_gone "$popup" 20
  display_alive
}

# dialog_destroyed WHAT MENU KEY TITLE: the entry KEY of the menu alt+MENU
# opens the dialog TITLE, which is destroyed; the program goes on.
dialog_destroyed() {
  local before dialog
  before=$(display_windows)
  limnery_entry "$2" "$3"
  dialog=$(shown "$before" "$4")
  destroyed "$1" "$dialog"
  goes_on "after $1"
}

step "start, Bi&ldschirm: a changed picture"
limnery_start
keyboard
limnery_screen_picture

step "&Beenden, the question destroyed"
limnery_entry d Up Return
limnery_answer "the question after Beenden" "$shots/gone-windows-question.png"
destroyed "the question" "$box"
limnery_no_question_again "the question came again after its window went"
goes_on "after the question"

step "&Datei > ö&ffnen..., the file dialog destroyed"
dialog_destroyed "the file dialog" d f "^Öffnen$"

step "&Hilfe > Inf&o über..., the dialog destroyed"
dialog_destroyed "Info über Limnery" h o "^Info über Limnery$"

step "the &Datei popup destroyed"
keyboard
limnery_menu d
destroyed "the popup" "$popup"
goes_on "after the popup"

step "&Beenden: the question again, \"Nein\""
limnery_quit alt+n "$shots/gone-windows-quit.png"
