# Sourced by Limnery's display tests after lib.sh, with limnery set to the
# program: a home of its own under $home, shots in $DISPLAY_TEST_SHOTS (or
# $home), and helpers to start the program, answer its questions and end it.
home=$DISPLAY_TEST_DIR
mkdir -p "$home/run"
chmod 700 "$home/run"
export HOME=$home XDG_CONFIG_HOME=$home/config XDG_RUNTIME_DIR=$home/run
shots=${DISPLAY_TEST_SHOTS:-$home}
cd "$home"

# A 160 x 120 picture to open, red above, blue below.
picture=$home/pics/bild.bmp
mkdir -p "$home/pics"
convert -size 160x120 gradient:red-blue -type TrueColor "BMP3:$picture"

# limnery_start: starts Limnery and sets main to its window.
limnery_start() {
  display_start "$limnery"
  main=$(display_window "^Limnery$")
}

# limnery_open FILE: &Datei > ö&ffnen... FILE, typed into the open dialog.
limnery_open() {
  xdotool key alt+d
  sleep 0.5
  xdotool key f
  sleep 1
  xdotool type --delay 10 "$1"
  xdotool key Return
}

# limnery_answer_yes NAME SECONDS SHOT: the message box called NAME comes
# within SECONDS; it is taken as SHOT and answered "Ja", its default button.
limnery_answer_yes() {
  local box
  box=$(display_window "^$1\$" "$2")
  display_shot "$3"
  xdotool key Return
  display_gone "$box"
}

# limnery_no_window NAME SECONDS WHY: fails with WHY when a window called NAME shows within SECONDS.
limnery_no_window() {
  local i
  for ((i = 0; i < $2 * 10; i++)); do
    xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 && fail "$3"
    sleep 0.1
  done
}

# limnery_quit [KEY SHOT]: &Datei > &Beenden; fails unless Limnery ends with
# status 0. With KEY, a question about a changed picture must come first: it
# is taken as SHOT and answered with KEY (alt+n: "Nein").
limnery_quit() {
  step "&Beenden"
  local before
  before=$(display_windows)
  xdotool key alt+d
  sleep 0.5
  xdotool key Up Return
  if [ -n "${1:-}" ]; then
    local box
    box=$(display_new_window "$before" 10)
    display_shot "$2"
    xdotool key "$1"
    display_gone "$box"
  fi
  local status=0
  display_wait_exit 20 || status=$?
  [ "$status" -eq 0 ] || fail "Limnery ended with status $status"
  echo "passed"
}
