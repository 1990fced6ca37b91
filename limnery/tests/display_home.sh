# Sourced by Limnery's display tests after lib.sh: a home of its own in the
# test's folder and a 160x120 BMP in it ($picture); screenshots go to
# $DISPLAY_TEST_SHOTS when set ($shots). The working folder is the home.
# open_by_menu FILE: Datei > ö&ffnen... by keys, the file's name typed in.
home=$DISPLAY_TEST_DIR
mkdir -p "$home/run" "$home/pics"
chmod 700 "$home/run"
export HOME=$home XDG_CONFIG_HOME=$home/config XDG_RUNTIME_DIR=$home/run
picture=$home/pics/bild.bmp
convert -size 160x120 gradient:red-blue -type TrueColor "BMP3:$picture"
shots=${DISPLAY_TEST_SHOTS:-$home}
cd "$home"

open_by_menu() {
  xdotool key alt+d
  sleep 0.5
  xdotool key f
  sleep 1
  xdotool type --delay 10 "$1"
  xdotool key Return
}
