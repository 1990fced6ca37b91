# Sourced by display tests after lib.sh: keys typed into a program's dialogs
# and its help viewer with no click into them first. A dialog, box or viewer
# has the keyboard once it has opened, and gives it back to the window it
# was opened from once it has closed, with or without a window manager.
# Screenshots go to $shots.

# dialog_open BEFORE TITLE OPENER...: the command OPENER (with its
# arguments) opens the window called TITLE (a regular expression) that was
# not in BEFORE (a list from display_windows); its id in dialog_id once it
# has the keyboard by itself. The pointer goes away from every window.
dialog_open() {
  local before=$1 title=$2
  shift 2
  "$@"
  display_pointer_away
  dialog_id=$(display_new_box "$before" "$title" 20)
}

# dialog_key OWNER NAME TITLE KEY WANT HELP OPENER...: from the window OWNER,
# once it has the keyboard, OPENER opens the dialog called TITLE, which then
# has the keyboard; then KEY. WANT "gone": the dialog closes and OWNER has the
# keyboard back. WANT "help": the help viewer called HELP opens with the
# keyboard and the dialog stays; Escape closes the viewer, the dialog has the
# keyboard back, Escape closes the dialog and OWNER has the keyboard back.
dialog_key() {
  local owner=$1 name=$2 title=$3 key=$4 want=$5 help=$6 dlg viewer before
  shift 6
  display_focus "$owner"
  dialog_open "$(display_windows)" "$title" "$@"
  dlg=$dialog_id
  display_shot "$shots/dialog-keys-$name-$key.png"
  case $want in
    gone) display_close "$dlg" "$owner" "$key" ;;
    help)
      before=$(display_windows)
      xdotool key "$key"
      viewer=$(display_new_box "$before" "$help" 20)
      display_shot "$shots/dialog-keys-$name-$key-help.png"
      display_hidden "$dlg" && fail "$name: $key closed the dialog"
      display_close "$viewer" "$dlg" Escape
      display_close "$dlg" "$owner" Escape
      ;;
    *) fail "$name: no such outcome: $want" ;;
  esac
}

# dialog_rows OWNER HELP OPENER: dialog_key OWNER ... HELP for each row of
# the input: the dialog's name, what opens it (the argument of the command
# OPENER), its title, the key, what follows.
dialog_rows() {
  local owner=$1 help=$2 opener=$3 name opens title key want
  while read -r name opens title key want; do
    step "$name: $key"
    dialog_key "$owner" "$name" "$title" "$key" "$want" "$help" "$opener" "$opens"
    display_alive
  done
}

# viewer_close OWNER HELP WAY: F1 in the window OWNER, once it has the
# keyboard, opens the help viewer called HELP with the keyboard; WAY closes
# it (a key, or "button" for a click on its last button, "Schließen" or
# "Close" in LANGUAGE), and OWNER has the keyboard back.
viewer_close() {
  local owner=$1 help=$2 way=$3 language=${4:-} viewer
  display_focus "$owner"
  dialog_open "$(display_windows)" "$help" xdotool key F1
  viewer=$dialog_id
  if [ "$way" = button ]; then
    case $language in
      Deutsch) display_click "$viewer" 222 12 ;;
      English) display_click "$viewer" 190 12 ;;
      *) fail "no such language: $language" ;;
    esac
    display_closed "$viewer" "$owner"
  else
    display_close "$viewer" "$owner" "$way"
  fi
}
