# tskrd32 started as its desktop entry starts it, with a picture or a folder:
# through gio (the desktop's own launcher) and through the entry's Exec line.
# Choose Path opens in the folder, with a picture's type chosen; with
# PathDlgAfterStart=0 the browser shows what was handed over instead.
# Run by tools/display/run.sh: desktop_start_display.sh TSKRD32 DESKTOP_ENTRY_IN
source "$DISPLAY_TEST_LIB"
command -v gio >/dev/null || { echo "skipped: gio is not installed (libglib2.0-bin)"; exit 77; }
tskrd=$1
home=$DISPLAY_TEST_DIR
shots=${DISPLAY_TEST_SHOTS:-$home}
mkdir -p "$home/pics/Neue Bilder" "$home/data/applications" "$home/data/tskrd32" "$home/run"
chmod 700 "$home/run"
export HOME=$home XDG_DATA_HOME=$home/data XDG_RUNTIME_DIR=$home/run
for i in 1 2; do convert -seed "$i" -size 200x150 plasma:fractal "$home/pics/p$i.jpg"; done
convert -seed 3 -size 200x150 plasma:fractal -colors 200 "$home/pics/p3.pcx"
convert -seed 4 -size 200x150 plasma:fractal "$home/pics/Neue Bilder/n1.gif"
entry=$home/data/applications/tskrd32.desktop
sed "s|@EXEC@|$tskrd|" "$2" > "$entry"
grep -q "^Exec=$tskrd --desktop-start %F$" "$entry" || fail "unexpected Exec line: $(grep ^Exec= "$entry")"
# Started from the desktop, the per-user folder is its start folder.
settings() {
  printf '[Settings]\r\nImportantMsg=0\r\nWndLeft=0\r\nWndTop=0\r\nWndRight=700\r\nWndBottom=500\r\n%b' "$1" \
    > "$home/data/tskrd32/TESKARD.INI"
}
# The Exec line with %F replaced by the file, as the desktop does it.
exec_start() {
  local -a words
  read -ra words <<< "$(sed -n 's/^Exec=//p' "$entry")"
  local -a run=()
  local w
  for w in "${words[@]}"; do [ "$w" = "%F" ] && run+=("$1") || run+=("$w"); done
  display_start "${run[@]}"
}
quote() { printf '%s' "$1" | sed 's/[][\\.*^$]/\\&/g'; }
# choose_path_shows TITLE SHOT: Choose Path is open, with the keyboard, and
# the main window's title names the folder and type it fills from; Escape
# closes it and gives the main window the keyboard back, where Ctrl+Q ends
# the program.
choose_path_shows() {
  local path main
  path=$(display_window "^Choose Path$" 20)
  main=$(display_window "^$(quote "Tessary32 1.4 - [$1]")\$" 20)
  display_shot "$2"
  display_close "$path" "$main" Escape
  xdotool key ctrl+q
}

step "gio launches the entry with a picture: Choose Path in its folder, its type chosen"
settings ""
gio launch "$entry" "$home/pics/p3.pcx" &
launcher=$!
main=$(display_window "^Tessary32 1.4" 20)
DISPLAY_TEST_PID=$(xdotool getwindowpid "$main")
wait "$launcher" || true
choose_path_shows "$home/pics/*.pcx" "$shots/desktop-gio-picture.png"
# Not a child of this script: its end is seen, its status is not.
ended() { ! kill -0 "$1" 2>/dev/null; }
display_until 30 "the end of tskrd32" ended "$DISPLAY_TEST_PID"
DISPLAY_TEST_PID=""

step "the Exec line with a folder (a blank in its name): Choose Path in it"
settings "WildcardSpec=*.gif\r\n"
exec_start "$home/pics/Neue Bilder"
choose_path_shows "$home/pics/Neue Bilder/*.gif" "$shots/desktop-exec-folder.png"
display_wait_exit 30 || fail "exit status $?"

step "the Exec line with a picture and PathDlgAfterStart=0: the picture is the command line"
settings "PathDlgAfterStart=0\r\n"
exec_start "$home/pics/p2.jpg"
main=$(display_window "^$(quote "Tessary32 1.4 - [$home/pics/p2.jpg]")\$" 20)
xdotool search --onlyvisible --name "^Choose Path$" >/dev/null 2>&1 && fail "Choose Path opened"
display_shot "$shots/desktop-exec-nodialog.png"
xdotool key --window "$main" ctrl+q 2>/dev/null || true
display_wait_exit 30 || fail "exit status $?"
echo "passed"
