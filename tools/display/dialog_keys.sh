# Sourced by display tests after lib.sh: one key typed into an open dialog.
# dialog_key NAME TITLE KEY WANT HELP: the dialog (a window called TITLE, a
# regular expression) gets the keyboard, then KEY. WANT "gone": the dialog
# closes; "help": the help window HELP comes and the dialog stays. A
# screenshot goes to $shots.
dialog_key() {
  local name=$1 title=$2 key=$3 want=$4 help=$5 dlg
  dlg=$(display_window "$title" 20)
  # Without a window manager to hand the new window the keyboard, a click
  # on its bare background does.
  display_geometry "$dlg"
  display_click "$dlg" $((WIDTH - 4)) $((HEIGHT - 4))
  display_focus "$dlg"
  xdotool key "$key"
  case $want in
    gone) display_gone "$dlg" 20 ;;
    help)
      display_window "$help" 20 > /dev/null
      xdotool search --onlyvisible --name "$title" > /dev/null || fail "$name: $key closed the dialog"
      ;;
    *) fail "$name: no such outcome: $want" ;;
  esac
  display_shot "$shots/dialog-keys-$name-$key.png"
}
