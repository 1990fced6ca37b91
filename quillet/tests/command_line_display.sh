# Quillet's command line on a real display, with automatic saving on, one row
# each: "--" and a photograph fits and saves it, and after the summary the
# program ends with status 0 (the "--" is no file that failed); "--" and a
# name that is not there says so on stderr, and ends with status 1 after the
# summary; "--" alone shows the main window with its start picture.
# Run by tools/display/run.sh: command_line_display.sh QUILLET
source "$DISPLAY_TEST_LIB"
quillet=$1
source "$(dirname "$0")/quillet_display_start.sh"
sed -i 's/AutoSaveOn="s:False"/AutoSaveOn="s:True"/' "$reg"
convert -seed 7 -size 800x600 plasma:fractal -quality 90 "$photo"
gone=$home/pics/gone.jpg

# batch STATUS [ARGS...]: Quillet started with ARGS; its summary box comes,
# has the keyboard and is answered with Return; the program ends with STATUS.
batch() {
  local want=$1 before box status=0
  shift
  before=$(display_windows)
  display_start "$quillet" "$@" 2> "$home/err"
  box=$(display_new_box "$before" "^Quillet$" 30)
  display_shot "$shots/quillet-summary-$want.png"
  xdotool key Return
  display_gone "$box"
  display_wait_exit 20 || status=$?
  [ "$status" -eq "$want" ] || fail "quillet $* ended with $status, not $want: $(cat "$home/err")"
}

step "-- and a photograph: saved, status 0"
batch 0 -- "$photo"
[ -f "$home/pics/photo_(400x300).jpg" ] || fail "no photo_(400x300).jpg: $(ls "$home/pics")"
grep -q -e "$photo" "$home/err" && fail "the photograph was said on stderr: $(cat "$home/err")"

step "-- and a name that is not there: said on stderr, status 1"
batch 1 -- "$gone"
[ "$(grep -cxF -e "quillet: $gone: No such file or directory" "$home/err")" -eq 1 ] \
  || fail "stderr: $(cat "$home/err")"

step "-- alone: the main window with the start picture"
display_start "$quillet" -- 2> "$home/err"
main=$(display_window "^Quillet *$" 30)
display_geometry "$main"
mw=$WIDTH
display_wait_content 30 "$shots/quillet-start-picture.png" 20 "${WIDTH}x${HEIGHT}+$X+$Y"
quillet_quit
echo "passed"
