# Limnery's job window on a real display: the user moves the mouse while a job
# waits through its lines, and the job asks whether to stop before its next
# line; "Ja" ends it there. With the mouse left alone the job runs to its end.
# Run by tools/display/run.sh: job_pointer_display.sh LIMNERY
source "$DISPLAY_TEST_LIB"
limnery=$1
source "$(dirname "$0")/limnery_display_start.sh"
# Four seconds of waiting, then a change of the picture that shows whether
# the job got that far.
job=$home/pics/warten.job
printf 'W(1)\r\nW(1)\r\nW(1)\r\nW(1)\r\nA(100)\r\n' >"$job"

step "start, ö&ffnen... a BMP, &bearbeiten > &Bearbeitungsart > &Jobs"
limnery_start
sleep 0.5
limnery_open "$picture"
sleep 1
display_click "$main" 100 10
xdotool key b
sleep 0.3
xdotool key j
sleep 1
display_alive
display_geometry "$main"
# A pixel of the picture, from a screenshot.
pixel() { convert "$1" -format "%[pixel:p{$((X + 76)),$((Y + 136))}]" info:; }
display_shot "$shots/limnery-jobs.png"
original=$(pixel "$shots/limnery-jobs.png")

# run_job: "Job wählen" > "suchen", the job file in the open dialog; the job
# starts as the dialog closes.
run_job() {
  xdotool mousemove --window "$main" 134 84 sleep 0.3 mousemove --window "$main" 136 84 sleep 0.3 click 1
  sleep 0.8
  xdotool mousemove --window "$main" 96 130 sleep 0.3 click 1
  display_window "^(Open|Öffnen)$" 10 >/dev/null
  sleep 0.5
  xdotool type --delay 10 "$job"
  xdotool key Return
}

step "the mouse moved 100 pixels during the first line"
run_job
sleep 0.5
xdotool mousemove_relative 100 0
# The first line ends a second after the start: the question comes then.
limnery_answer_yes Job-Meldung 3 "$shots/limnery-job-question.png"
sleep 4
display_alive
display_shot "$shots/limnery-job-ended.png"
stopped=$(pixel "$shots/limnery-job-ended.png")
[ "$stopped" = "$original" ] || fail "the job went on after \"Ja\": the picture turned $stopped from $original"

step "the mouse left alone: the job runs to its end without a question"
run_job
limnery_no_window Job-Meldung 6 "the job asked though the mouse stood still"
display_shot "$shots/limnery-job-done.png"
done_pixel=$(pixel "$shots/limnery-job-done.png")
[ "$done_pixel" != "$original" ] || fail "the job's last line did not change the picture ($original)"

limnery_quit
