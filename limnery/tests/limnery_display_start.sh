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

# limnery_start: starts Limnery and sets main to its window, once its menu,
# tool and status bars are drawn and it has the keyboard: without a window
# manager nothing gives a new program's window the keyboard, and a click on
# its status bar does, as a user's first click would.
limnery_start() {
  display_start "$limnery"
  main=$(display_window "^Limnery$")
  limnery_drawn
  display_click "$main" 200 $((HEIGHT - 8))
  display_focus "$main"
}

# limnery_drawn: waits until the main window ($main) shows its bars.
limnery_drawn() {
  display_geometry "$main"
  display_wait_content 30 "$home/drawn.png" 4 "300x50+$X+$Y"
}

# limnery_menu LETTER: the Datei, bearbeiten, Fenster or Hilfe popup by
# Alt+LETTER, typed once the main window ($main) has the keyboard (a dialog
# or box closed before gives it back); sets popup to it.
limnery_menu() {
  local before
  display_focus "$main"
  before=$(display_windows)
  xdotool key "alt+$1"
  popup=$(display_new_window "$before")
}

# limnery_entry MENU KEY...: the menu of alt+MENU opened and KEY... pressed
# there (an entry's letter, or the keys that reach it); returns once the
# menu has gone.
limnery_entry() {
  limnery_menu "$1"
  shift
  xdotool key "$@"
  display_gone "$popup"
}

# limnery_accept DIALOG: Return until the dialog closes (the first may go to
# the name completion that pops up while a name is typed).
limnery_accept() {
  local i
  for ((i = 0; i < 3; i++)); do
    xdotool key Return
    display_poll 10 display_hidden "$1" && return 0
  done
  fail "the dialog $(xdotool getwindowname "$1" 2>/dev/null) did not close on Return"
}

# limnery_type DIALOG TEXT: TEXT typed into the dialog once it has the keys,
# then Return until it closes.
limnery_type() {
  display_focus "$1"
  xdotool type --delay 10 "$2"
  limnery_accept "$1"
}

# limnery_file_dialog LETTER NAME: &Datei > the entry of LETTER, and the
# file dialog called NAME (a regular expression) that it opens, once that has
# the keys; sets dialog.
limnery_file_dialog() {
  local before
  before=$(display_windows)
  limnery_menu d
  xdotool key "$1"
  display_gone "$popup"
  dialog=$(display_new_box "$before" "$2")
}

# limnery_open FILE: &Datei > ö&ffnen... FILE, typed into the open dialog;
# returns once the main window has the keyboard back.
limnery_open() {
  limnery_file_dialog f "^(Open|Öffnen)$"
  limnery_type "$dialog" "$1"
  display_focus "$main"
}

# limnery_preview FILE: &Datei > &Vorschau, FILE typed into its dialog: the
# catalogue window previews FILE's folder; returns once the main window has
# the keyboard back.
limnery_preview() {
  local before dialog
  before=$(display_windows)
  display_click "$main" 25 10
  popup=$(display_new_window "$before")
  display_click "$main" 61 73
  dialog=$(display_window "^Verzeichnis wählen$")
  limnery_type "$dialog" "$1"
  display_focus "$main"
}

# limnery_caption SHOT: sets cw, ch, cx and cy to the size and place of the
# active MDI child's caption bar on the screenshot (its colour's extent);
# fails when none shows. limnery_caption_gone SHOT fails when one shows.
caption_extent() {
  convert "$1" -fill black +opaque "rgb(10,36,106)" -fill white -opaque "rgb(10,36,106)" -format "%@" info: 2>/dev/null
}
limnery_caption() {
  local box
  box=$(caption_extent "$1")
  [[ "$box" =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]] || fail "no active caption on the screen ($box)"
  cw=${BASH_REMATCH[1]} ch=${BASH_REMATCH[2]} cx=${BASH_REMATCH[3]} cy=${BASH_REMATCH[4]}
  echo "caption ${cw}x${ch} at $cx,$cy"
}
limnery_caption_gone() {
  local box
  box=$(caption_extent "$1")
  [[ "$box" =~ ^0x0 ]] || fail "a caption is still shown ($box)"
}

# limnery_answer_yes NAME SECONDS SHOT: the message box called NAME comes
# within SECONDS; it is taken as SHOT and answered "Ja", its default button.
limnery_answer_yes() {
  local box
  box=$(display_window "^$1\$" "$2")
  display_focus "$box"
  display_shot "$3"
  xdotool key Return
  display_gone "$box"
}

# limnery_no_window NAME SECONDS WHY: fails with WHY when a window called NAME shows within SECONDS.
limnery_no_window() { display_no_window "^$1\$" "$2" "$3"; }

# limnery_quit [KEY SHOT]: &Datei > &Beenden; fails unless Limnery ends with
# status 0. With KEY, a question about a changed picture (a box called
# "Limnery" besides the main window) must come first: it is taken as SHOT and
# answered with KEY (alt+n: "Nein").
limnery_quit() {
  step "&Beenden"
  local before
  before=$(display_windows)
  limnery_menu d
  xdotool key Up Return
  if [ -n "${1:-}" ]; then
    local box
    display_gone "$popup"
    box=$(display_new_box "$before" "^Limnery$")
    display_shot "$2"
    xdotool key "$1"
    display_gone "$box"
  fi
  local status=0
  display_wait_exit 30 || status=$?
  [ "$status" -eq 0 ] || fail "Limnery ended with status $status"
  echo "passed"
}

# bar_strip SHOT: the menu bar's strip of the main window (at $X, $Y) in a
# screenshot, as one checksum.
bar_strip() { convert "$1" -crop "400x19+$X+$Y" +repage -format %# info:; }

# limnery_caption_shown: whether a picture window's active caption shows now,
# limnery_caption_hidden whether none does (each takes a screenshot); for
# display_until.
limnery_caption_shown() {
  display_shot "$home/caption.png"
  [[ ! "$(caption_extent "$home/caption.png")" =~ ^0x0 ]]
}
limnery_caption_hidden() { ! limnery_caption_shown; }

# bar_changes SHOT SUM WHY / bar_shows SHOT SUM WHY: takes the screen as SHOT
# until the menu bar's strip differs from (shows) SUM; fails with WHY when it
# does not within 30 s.
bar_differs() { [ "$(bar_strip "$1")" != "$2" ]; }
bar_is() { [ "$(bar_strip "$1")" = "$2" ]; }
bar_changes() { display_poll 30 display_shot_and "$1" bar_differs "$1" "$2" || fail "$3"; }
bar_shows() { display_poll 30 display_shot_and "$1" bar_is "$1" "$2" || fail "$3"; }

# limnery_area: the main window's part of the screen above its status bar,
# whose clock goes on by the second.
limnery_area() {
  local X Y WIDTH HEIGHT
  display_geometry "$main"
  echo "${WIDTH}x$((HEIGHT - 30))+$X+$Y"
}

# limnery_child SHOT: waits until a picture window shows with its caption
# active and the main window is still; the screen is left in SHOT.
caption_shown() { [[ "$(caption_extent "$1")" != 0x0* ]]; }
limnery_child() {
  display_shot_until 30 "an active picture window" "$1" caption_shown "$1"
  display_settles 30 "the picture window" "$1" "$(limnery_area)"
}

# limnery_question: the id of a question box of Limnery's own, called
# "Limnery" like the main window ($main) beside it; fails when none shows.
limnery_question() { xdotool search --onlyvisible --name "^Limnery\$" 2>/dev/null | grep -vx "$main" | head -1 | grep .; }

# limnery_screen_picture: &Datei > Bi&ldschirm: the screen as a new picture,
# which counts as changed.
limnery_screen_picture() {
  limnery_menu d
  xdotool key l
  display_until 20 "the screen picture's window" limnery_caption_shown
}

# limnery_close_box: a click on the close button at the right end of the
# title bar the window manager gives the main window.
limnery_close_box() {
  local info ax ay w left right top
  info=$(xwininfo -id "$main")
  ax=$(sed -n 's/.*Absolute upper-left X: *//p' <<< "$info")
  ay=$(sed -n 's/.*Absolute upper-left Y: *//p' <<< "$info")
  w=$(sed -n 's/.*Width: *//p' <<< "$info")
  read -r left right top _ <<< "$(xprop -id "$main" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')"
  xdotool mousemove $((ax + w + right - 10)) $((ay - top / 2)) click 1
}

# limnery_no_question_again WHY: no question box shows for three seconds (a
# question that comes again comes at once; absence can only be watched for
# a while); fails with WHY.
limnery_no_question_again() {
  local i
  for ((i = 0; i < 30; i++)); do
    display_alive
    [ -z "$(limnery_question)" ] || fail "$1"
    sleep 0.1 # between two looks
  done
}

# limnery_answer WHAT SHOT [KEY]: a question box comes within 30 s (fails
# naming WHAT) and is left in box; once it has the keyboard it is taken as
# SHOT and, with KEY, answered with it.
limnery_answer() {
  display_until 30 "$1" limnery_question
  box=$(limnery_question)
  display_focus "$box"
  display_shot "$2"
  [ -z "${3:-}" ] || xdotool key "$3"
}
