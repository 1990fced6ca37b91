# The installed programs on a real display: each staged program starts from a
# fresh folder and shows a window of its own class with its icon; Limnery
# opens a picture named by a relative path; started by its desktop entry's
# Exec line, a program keeps its files in its per-user folder.
# Run by tools/display/run.sh: staged_display.sh BUILD
source "$DISPLAY_TEST_LIB"
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
build=$1
dir=$DISPLAY_TEST_DIR
root=$dir/root
tree=$root/usr
shots=${DISPLAY_TEST_SHOTS:-$dir}

step "stage an install"
stage_install "$build" "$root" /usr
tree_before=$(cd "$root" && find . | sort)

# fresh NAME: a new user's folders and an empty start folder, entered.
fresh() {
  local u=$dir/$1
  mkdir -p "$u/home" "$u/config" "$u/run" "$u/start"
  chmod 700 "$u/run"
  export HOME=$u/home XDG_CONFIG_HOME=$u/config XDG_DATA_HOME=$u/data XDG_RUNTIME_DIR=$u/run
  cd "$u/start"
}

# class_window CLASS TITLE: the visible window of that X class and title.
class_window_is() {
  local id
  for id in $(xdotool search --onlyvisible --class "^$1\$" 2>/dev/null); do
    xdotool getwindowname "$id" 2>/dev/null | grep -q -- "$2" && { echo "$id"; return 0; }
  done
  return 1
}
class_window() {
  display_poll 30 class_window_is "$1" "$2" || fail "no window \"$2\" of class $1"
  class_window_is "$1" "$2"
}

# identity ID PROGRAM: the window's X class is the program's and it carries an icon.
identity() {
  local cls icon
  cls=$(xprop -id "$1" WM_CLASS)
  [ "$cls" = "WM_CLASS(STRING) = \"$2\", \"$2\"" ] || fail "$2: $cls"
  icon=$(xprop -id "$1" -notype _NET_WM_ICON | grep -o 'Icon ([0-9]* x [0-9]*)' | tr '\n' ' ')
  [[ $icon == *"Icon (16 x 16)"* && $icon == *"Icon (32 x 32)"* ]] || fail "$2 carries no icon: $icon"
}

# magenta FILE: the number of pure magenta pixels in a screenshot.
magenta() {
  convert "$1" -alpha off -fill black +opaque '#FF00FF' -fill white -opaque '#FF00FF' \
    -format '%[fx:int(mean*w*h+0.5)]' info:
}
magenta_shown() { [ "$(magenta "$1")" -ge 10000 ]; }

step "limnery p.bmp, from a fresh folder"
fresh shell-limnery
convert -size 200x150 xc:'#FF00FF' -type TrueColor BMP3:p.bmp
display_start "$tree/bin/limnery" p.bmp
main=$(class_window limnery "^Limnery$")
identity "$main" limnery
display_poll 30 display_shot_and "$shots/staged-limnery.png" magenta_shown "$shots/staged-limnery.png" || true
[ "$(magenta "$shots/staged-limnery.png")" -ge 10000 ] || fail "the picture p.bmp is not shown"
display_poll 30 grep -q 'p.bmp' Limnery.ini || fail "p.bmp is not on the recent-files list in the start folder"
[ -L "$XDG_DATA_HOME/limnery/limnery" ] || fail "no per-user program folder"
display_stop

step "tskrd32, from a fresh folder"
fresh shell-tskrd32
display_start "$tree/bin/tskrd32"
main=$(class_window tskrd32 "^Tessary32")
identity "$main" tskrd32
display_shot "$shots/staged-tskrd32.png"
display_poll 30 test -d TEMP || fail "no thumbnail folder in the start folder"
display_stop

step "quillet photo.jpg, from a fresh folder"
fresh shell-quillet
mkdir -p "$XDG_CONFIG_HOME/Dovrel"
printf '[Values]\r\nMaxWidth=i:400\r\nMaxHeight=i:220\r\nHeightOn="s:False"\r\nWidthOn="s:True"\r\nAutoSaveOn="s:False"\r\nVersion="s:Quillet V1.3.1"\r\n' \
  > "$XDG_CONFIG_HOME/Dovrel/Quillet.reg"
convert -seed 7 -size 800x600 plasma:fractal photo.jpg
export QUILLET_INSTANCE=staged-$$
display_start "$tree/bin/quillet" photo.jpg
main=$(class_window quillet "^photo.jpg - Quillet$")
identity "$main" quillet
display_shot "$shots/staged-quillet.png"
display_stop

step "from the desktop entries: the per-user folders"
fresh desktop
data=$XDG_DATA_HOME
convert -size 200x150 xc:'#FF00FF' -type TrueColor BMP3:"$dir/desktop/q.bmp"
read -r -a line <<< "$(exec_line "$tree" /usr limnery)"
display_start "${line[@]}" "$dir/desktop/q.bmp"
class_window limnery "^Limnery$" > /dev/null
display_poll 30 display_shot_and "$shots/desktop-limnery.png" magenta_shown "$shots/desktop-limnery.png" || true
[ "$(magenta "$shots/desktop-limnery.png")" -ge 10000 ] || fail "the picture q.bmp is not shown"
display_poll 30 grep -q "q.bmp" "$data/limnery/Limnery.ini" || fail "Limnery.ini is not in the per-user folder"
display_stop
read -r -a line <<< "$(exec_line "$tree" /usr tskrd32)"
display_start "${line[@]}"
class_window tskrd32 "^Tessary32" > /dev/null
display_poll 30 test -d "$data/tskrd32/TEMP" || fail "the thumbnail folder is not in the per-user folder"
display_stop
for prog in limnery tskrd32; do
  [ "$(stat -c %a "$data/$prog")" = 700 ] || fail "$data/$prog has mode $(stat -c %a "$data/$prog")"
done
[ "$(stat -c %a "$data")" = 700 ] || fail "$data has mode $(stat -c %a "$data")"
grep -q "q.bmp" "$data/limnery/Limnery.ini" || fail "Limnery.ini is not in the per-user folder"
[ -d "$data/tskrd32/TEMP" ] || fail "the thumbnail folder is not in the per-user folder"
[ -z "$(ls -A "$HOME")" ] || fail "files in the home folder: $(ls -A "$HOME")"
[ -z "$(ls -A "$dir/desktop/start")" ] || fail "files in the caller's folder: $(ls -A "$dir/desktop/start")"
[ "$(cd "$root" && find . | sort)" = "$tree_before" ] || fail "the installed tree changed"
echo "passed"
