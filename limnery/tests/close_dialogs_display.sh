# Limnery with a changed picture, asked to close while Qt's own dialogs (the
# print dialog, on a print service of the test's own, and the colour, font
# and file dialogs) and a job run: under openbox ("wm") by the main window's close box, without a
# window manager by the close request a window manager would send, and by
# Alt+F4. Each close waits until the dialog or the job has ended and is then
# taken once: the question about the changed picture comes once ("Abbrechen"
# keeps the program). The dialogs are used with real keys, and what was
# chosen in them is what the program then uses: the colour in "Farbauswahl"
# paints, the font in "Schriftart" writes, the file picked in "Öffnen" opens.
# The job ends before its next line, whether its question about the mouse is
# answered "Ja" or "Nein".
# Run by tools/display/run.sh: close_dialogs_display.sh LIMNERY [wm]
source "$DISPLAY_TEST_LIB"
source "$(dirname "$DISPLAY_TEST_LIB")/help_topics.sh"
limnery=$1
source "$(dirname "$0")/limnery_display_start.sh"
# The program in a folder of its own, whose jobs menu lists the test's job.
help_own_folder "$limnery" "$home/bin"
limnery=$HELP_PROGRAM
wm=${2:-}
if [ "$wm" = wm ]; then
  source "$(dirname "$DISPLAY_TEST_LIB")/wm.sh"
  display_start_wm
fi

# A picture to pick in the file dialog, of a colour nothing else shows.
convert -size 160x120 "xc:rgb(40,160,90)" -type TrueColor "BMP3:$home/pics/gruen.bmp"
# A job of forty seconds of waiting, then a change of the whole picture.
mkdir -p "$home/bin/Jobs"
job=$home/bin/Jobs/warten.job
for ((i = 0; i < 40; i++)); do printf 'W(1)\r\n'; done >"$job"
printf 'A(100)\r\n' >>"$job"

# close_main: the user's close of the main window, as the window system brings it.
close_main() {
  if [ "$wm" = wm ]; then limnery_close_box; else display_delete_window "$main"; fi
}

# origin: MX, MY the main window's client area on the screen (where
# "xdotool mousemove --window" counts from).
origin() {
  local info
  info=$(xwininfo -id "$main")
  MX=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
  MY=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
}

# colour_at SHOT X Y: "R G B" of the screenshot at X, Y in the main window's client area.
colour_at() {
  local x=$((MX + $2)) y=$((MY + $3))
  convert "$1" -format "%[fx:int(255*p{$x,$y}.r+0.5)] %[fx:int(255*p{$x,$y}.g+0.5)] %[fx:int(255*p{$x,$y}.b+0.5)]" info:
}

# mode KEY: bearbeiten > Bearbeitungsart > the mode of that letter.
mode() {
  local before
  before=$(display_windows)
  limnery_menu b
  xdotool key b
  display_new_window "$before" >/dev/null
  xdotool key "$1"
  display_gone "$popup"
}

# open_by_hover WHAT X Y TITLE: the hover button at X, Y of the picture
# window's strip clicked until the dialog TITLE shows; sets dialog to it
# once it has the keyboard.
open_by_hover() {
  local before
  before=$(display_windows)
  display_click_until 30 "$1" "$main" "$2" "$3" display_new_window_is "$before" "^$4\$"
  dialog=$display_new_id
  display_focus "$dialog"
}

# closed_while WHAT ID: the main window asked to close while the dialog or
# box ID runs; it stays, with the keyboard, and the program asks nothing yet.
closed_while() {
  close_main
  display_focus "$2"
  limnery_no_question_again "$1: the question came while the dialog ran"
  display_alive
}

# asked_once WHAT SHOT: the close that waited is taken: the question comes,
# is taken as SHOT and answered "Abbrechen" (Escape); it does not come again.
asked_once() {
  limnery_answer "the question after the close during $1" "$2"
  xdotool key Escape
  display_gone "$box" 20
  limnery_no_question_again "$1: the question came again"
  display_alive
}

# Printing goes to a print service of the test's own, where one can run.
printing=""
if display_print_service Rand; then printing=1; else echo "skipped: the print dialog, as there is no print service"; fi

step "start, Bi&ldschirm: a changed picture"
limnery_start
# The keyboard, with or without a window manager: a click into the window.
display_click "$main" 400 300
display_focus "$main"
limnery_screen_picture
origin

if [ -n "$printing" ]; then
  step "the print dialog: &Datei > Drucker&installation..., the close, Escape"
  before=$(display_windows)
  limnery_entry d i
  dialog=$(display_new_box "$before" "^(Druckeinrichtung|Drucken)$" 60)
  closed_while "the print dialog" "$dialog"
  xdotool key Escape
  display_gone "$dialog"
  asked_once "the print dialog" "$shots/close-dialogs-${wm:-nowm}-print-question.png"
  display_focus "$main"
fi

step "the colour dialog: &malen, \"Farbe wählen\", the close, a colour by its keys"
mode m
open_by_hover "the colour dialog" 136 83 Farbauswahl
closed_while "the colour dialog" "$dialog"
# Rot, Grün, Blau by their letters (H, of HTML, is Helligkeit's too).
xdotool key alt+r ctrl+a
xdotool type --delay 10 32
xdotool key alt+g ctrl+a
xdotool type --delay 10 192
xdotool key alt+u ctrl+a
xdotool type --delay 10 64
xdotool key Return
display_gone "$dialog"
asked_once "the colour dialog" "$shots/close-dialogs-${wm:-nowm}-colour-question.png"
display_focus "$main"
# The colour shows beside its button, and a stroke on the picture has it.
display_shot_until 20 "the chosen colour beside its button" "$home/colour.png" \
  eval '[ "$(colour_at "$home/colour.png" 157 84)" = "32 192 64" ]'
xdotool mousemove --window "$main" 30 150 mousedown 1 mousemove --window "$main" 60 150 \
  mousemove --window "$main" 90 150 mousemove --window "$main" 120 150 mouseup 1
stroke_painted() {
  display_shot "$home/stroke.png"
  local x
  for x in 40 75 110; do [ "$(colour_at "$home/stroke.png" "$x" 150)" = "32 192 64" ] || return 1; done
}
display_until 20 "a stroke in the chosen colour" stroke_painted

# run_job: "Job wählen" > "warten", the job's entry after "aktualisieren",
# "suchen" and a line; the job starts as the menu closes.
run_job() {
  local before menu
  before=$(display_windows)
  display_click_until 30 "the menu of \"Job wählen\"" "$main" 136 84 display_new_window_is "$before"
  menu=$display_new_id
  xdotool key Down Down Down Return
  display_gone "$menu"
}
# The picture's part of the window, as the job's last line would change it.
view_area() { echo "300x180+$((MX + 4))+$((MY + 110))"; }

step "the jobs mode"
mode j
display_settles 30 "the job buttons" "$home/jobs.png" "$(view_area)"
unchanged=$(display_sum "$home/jobs.png" "$(view_area)")

for answer in Nein Ja; do
  step "a job, the mouse moved, the close during its question, \"$answer\""
  run_job
  # The job takes the pointer's place as it starts: the pointer keeps moving
  # until the question comes (it comes before a line).
  for ((i = 0; i < 300; i++)); do
    xdotool search --onlyvisible --name "^Job-Meldung$" >/dev/null 2>&1 && break
    display_alive
    xdotool mousemove $((i % 50 * 10 + 300)) 700
    sleep 0.1 # between two moves
  done
  question=$(display_window "^Job-Meldung$" 10)
  display_focus "$question"
  closed_while "the job's question" "$question"
  if [ "$answer" = Ja ]; then xdotool key Return; else xdotool key alt+n; fi
  display_gone "$question"
  asked_once "the job's question, \"$answer\"" "$shots/close-dialogs-${wm:-nowm}-job-$answer-question.png"
  limnery_no_window Job-Meldung 1 "the job asked again after \"$answer\""
  display_settles 30 "the ended job" "$home/job-ended.png" "$(view_area)"
  [ "$(display_sum "$home/job-ended.png" "$(view_area)")" = "$unchanged" ] ||
    fail "the job ran on to its last line after \"$answer\" and the close"
done

if [ "$wm" != wm ]; then
  step "a job, Alt+F4 while it waits through its lines"
  run_job
  display_focus "$main"
  xdotool key alt+F4
  asked_once "the job, Alt+F4" "$shots/close-dialogs-job-alt+F4-question.png"
  limnery_no_window Job-Meldung 1 "the job asked about the mouse after Alt+F4"
  display_settles 30 "the ended job" "$home/job-ended.png" "$(view_area)"
  [ "$(display_sum "$home/job-ended.png" "$(view_area)")" = "$unchanged" ] ||
    fail "the job ran on to its last line after Alt+F4"
fi

step "the font dialog: &beschriften, \"Schriftart wählen\", the close, a font by its keys"
mode b
open_by_hover "the font dialog" 213 85 Schriftart
closed_while "the font dialog" "$dialog"
xdotool type --delay 10 'DejaVu Sans Mono'
xdotool key alt+t ctrl+a
xdotool type --delay 10 'Book'
xdotool key alt+g ctrl+a
xdotool type --delay 10 '48'
xdotool key Return
display_gone "$dialog"
asked_once "the font dialog" "$shots/close-dialogs-${wm:-nowm}-font-question.png"
# The main window takes clicks again once it has the keyboard back.
display_focus "$main"
# Text typed into the text box and put on the picture's grey part is
# written in the font chosen: its capitals stand 48 pixels high, not the
# starting font's 20.
display_click "$main" 50 140
display_focus "$main"
xdotool type --delay 10 'HH'
xdotool mousemove --window "$main" 300 450 click 1
ink_height() {
  display_shot "$home/text.png"
  local box
  box=$(convert "$home/text.png" -crop "200x100+$((MX + 290))+$((MY + 370))" +repage \
    -fill white +opaque black -format "%@" info:)
  [[ "$box" =~ ^[0-9]+x([0-9]+) ]] && [ "${BASH_REMATCH[1]}" -ge 30 ] && [ "${BASH_REMATCH[1]}" -le 60 ]
}
display_until 20 "the text in the chosen font" ink_height

step "the file dialog: &Datei > ö&ffnen..., the close, a picture's name"
before=$(display_windows)
limnery_entry d f
dialog=$(display_new_box "$before" "^Öffnen$")
closed_while "the file dialog" "$dialog"
xdotool type --delay 10 "$home/pics/gruen.bmp"
limnery_accept "$dialog"
asked_once "the file dialog" "$shots/close-dialogs-${wm:-nowm}-file-question.png"
# The picture picked is open: its window shows its colour.
green_shown() {
  display_shot "$home/green.png"
  local n
  n=$(convert "$home/green.png" -fill black +opaque "rgb(40,160,90)" -fill white -opaque "rgb(40,160,90)" \
    -format "%[fx:int(mean*w*h+0.5)]" info:)
  [ "$n" -ge $((150 * 110)) ]
}
display_until 30 "the picture picked in the file dialog" green_shown

step "&Beenden: each question answered \"Nein\""
limnery_entry d Up Return
# The text typed and the changed picture are each asked about, until the
# program has ended.
end=$(($(display_ms) + 60000))
while kill -0 "$DISPLAY_TEST_PID" 2>/dev/null && (($(display_ms) < end)); do
  box=$(limnery_question) || { sleep 0.1; continue; } # between two looks
  display_focus "$box"
  xdotool key alt+n
  display_gone "$box"
done
status=0
display_wait_exit 30 || status=$?
[ "$status" -eq 0 ] || fail "Limnery ended with status $status"
echo passed
