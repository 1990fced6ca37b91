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
limnery_open "$picture"
display_geometry "$main"
limnery_child "$shots/limnery-picture.png"
strip="350x24+$X+$((Y + 72))"
windows=$(display_windows)
display_click "$main" 100 10
menu=$(display_new_window "$windows")
xdotool key b
sub=$(display_new_window "$(printf '%s\n%s\n' "$windows" "$menu" | sort)")
xdotool key j
display_gone "$sub"
display_gone "$menu"
# The picture window's strip shows the job's buttons.
display_changes 30 "the job buttons" "$shots/limnery-jobs.png" "$strip" "$(display_sum "$shots/limnery-picture.png" "$strip")"
display_settles 30 "the job buttons" "$shots/limnery-jobs.png" "$strip"
display_alive
# A pixel of the picture, from a screenshot.
pixel() { convert "$1" -format "%[pixel:p{$((X + 76)),$((Y + 136))}]" info:; }
original=$(pixel "$shots/limnery-jobs.png")

# run_job: "Job wählen" > "suchen", the job file in the open dialog; the job
# starts as the dialog closes.
run_job() {
  local before dialog
  before=$(display_windows)
  display_click_until 30 "the menu of \"Job wählen\"" "$main" 136 84 display_new_window_is "$before"
  display_click "$main" 96 130
  dialog=$(display_window "^(Open|Öffnen)$" 30)
  limnery_type "$dialog" "$job"
}

step "the mouse moved during the first line"
run_job
# The job takes the pointer's place as it starts, which nothing shows: the
# pointer keeps moving until the question comes (it comes before a line).
for ((i = 0; i < 300; i++)); do
  xdotool search --onlyvisible --name "^Job-Meldung$" >/dev/null 2>&1 && break
  display_alive
  x=$((i % 100 * 10 + 100))
  xdotool mousemove "$x" 600
  sleep 0.1 # between two moves
done
display_geometry "$(display_window "^Job-Meldung$" 10)"
box_area="${WIDTH}x${HEIGHT}+$X+$Y"
limnery_answer_yes Job-Meldung 10 "$shots/limnery-job-question.png"
# A job that goes on holds the program's windows unpainted until it ends:
# where the question was shows the window below it once the job has stopped.
display_changes 30 "the end of the job" "$shots/limnery-job-ended.png" "$box_area" \
  "$(display_sum "$shots/limnery-job-question.png" "$box_area")"
display_geometry "$main"
display_settles 30 "the end of the job" "$shots/limnery-job-ended.png" "$(limnery_area)"
display_alive
stopped=$(pixel "$shots/limnery-job-ended.png")
[ "$stopped" = "$original" ] || fail "the job went on after \"Ja\": the picture turned $stopped from $original"

step "the mouse left alone: the job runs to its end without a question"
run_job
# The job's last line changes the picture; no question may come before it.
asked=""
job_done() {
  xdotool search --onlyvisible --name "^Job-Meldung$" >/dev/null 2>&1 && { asked=1; return 0; }
  display_shot "$shots/limnery-job-done.png"
  [ "$(pixel "$shots/limnery-job-done.png")" != "$original" ]
}
display_poll 60 job_done || true
[ -z "$asked" ] || fail "the job asked though the mouse stood still"
limnery_no_window Job-Meldung 1 "the job asked though the mouse stood still"
done_pixel=$(pixel "$shots/limnery-job-done.png")
[ "$done_pixel" != "$original" ] || fail "the job's last line did not change the picture ($original)"

limnery_quit
