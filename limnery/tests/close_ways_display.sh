# Limnery on a real display: a changed picture window closed by the menu's
# "schließen" and by Ctrl+F4, with real keys. Each way asks once; "Nein"
# closes the window, "Ja" saves it through "Speichern unter" and closes it,
# "Abbrechen" keeps it; no second question comes and the program lives on.
# Run by tools/display/run.sh: close_ways_display.sh LIMNERY
source "$DISPLAY_TEST_LIB"
limnery=$1
source "$(dirname "$0")/limnery_display_start.sh"

# The question box: a window called "Limnery" besides the main window.
question() { xdotool search --onlyvisible --name "^Limnery\$" 2>/dev/null | grep -vx "$main" | head -1 | grep .; }

# &Datei > Bi&ldschirm: the screen as a new picture, which counts as changed.
screen_picture() {
  limnery_menu d
  xdotool key l
  display_until 20 "the screen picture's window" limnery_caption_shown
}

# close_by WAY: the way out, as the user takes it.
close_by() {
  case $1 in
    menu)
      limnery_menu d
      xdotool key c
      ;;
    ctrl+F4)
      display_focus "$main"
      xdotool key ctrl+F4
      ;;
  esac
}

# ask WAY KEY SHOT: WAY brings the question, which is taken as SHOT and
# answered with KEY once it has the keyboard.
ask() {
  close_by "$1"
  display_until 20 "the question after $1" question
  local box
  box=$(question)
  display_focus "$box"
  display_shot "$2"
  xdotool key "$3"
  display_gone "$box" 20
}

# no_second_question WHY: nothing but the main window shows for three
# seconds (a question that comes again comes at once; absence can only be
# watched for a while).
no_second_question() {
  local i
  for ((i = 0; i < 30; i++)); do
    display_alive
    [ -z "$(question)" ] || fail "$1"
    xdotool search --onlyvisible --name "^Speichern unter\$" >/dev/null 2>&1 && fail "$1: Speichern unter came again"
    sleep 0.1 # between two looks
  done
}

limnery_start

for way in menu ctrl+F4; do
  step "$way, Nein"
  screen_picture
  ask "$way" "$shots/close-$way-question.png" alt+n
  no_second_question "$way: the question came again after Nein"
  display_until 20 "the closed window" limnery_caption_hidden
  display_shot "$shots/close-$way-closed.png"

  step "$way, Abbrechen"
  screen_picture
  ask "$way" "$shots/close-$way-question2.png" Escape
  no_second_question "$way: the question came again after Abbrechen"
  limnery_caption_shown || fail "$way: Abbrechen closed the window"

  step "$way, Ja and a name in Speichern unter"
  saved=$home/pics/$way.bmp
  ask "$way" "$shots/close-$way-question3.png" Return
  dialog=$(display_window "^Speichern unter\$" 20)
  limnery_type "$dialog" "$saved"
  display_until 20 "the saved picture $saved" test -s "$saved"
  no_second_question "$way: a question came after the save"
  display_until 20 "the closed window" limnery_caption_hidden
done

limnery_quit
