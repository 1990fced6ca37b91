# ./run on a real display: "./run limnery p.bmp" from another folder opens
# p.bmp there and leaves the checkout as it was.
# Run by tools/display/run.sh: run_display.sh CHECKOUT
source "$DISPLAY_TEST_LIB"
top=$1
dir=$DISPLAY_TEST_DIR
mkdir -p "$dir/home" "$dir/run" "$dir/pictures"
chmod 700 "$dir/run"
export HOME=$dir/home XDG_CONFIG_HOME=$dir/home/.config XDG_DATA_HOME=$dir/home/.local/share XDG_RUNTIME_DIR=$dir/run
shots=${DISPLAY_TEST_SHOTS:-$dir}
cd "$dir/pictures"
convert -size 200x150 xc:'#FF00FF' -type TrueColor BMP3:p.bmp
before=$(git -C "$top" status --porcelain --ignored=no)

step "./run limnery p.bmp"
display_start "$top/run" limnery p.bmp
main=$(display_window "^Limnery$" 120)
magenta() {
  convert "$1" -alpha off -fill black +opaque '#FF00FF' -fill white -opaque '#FF00FF' \
    -format '%[fx:int(mean*w*h+0.5)]' info:
}
magenta_shown() { [ "$(magenta "$1")" -ge 10000 ]; }
display_poll 30 display_shot_and "$shots/run-limnery.png" magenta_shown "$shots/run-limnery.png" || true
shown=$(magenta "$shots/run-limnery.png")
[ "$shown" -ge 10000 ] || fail "p.bmp is not shown ($shown magenta pixels)"
display_poll 30 grep -q 'p.bmp' Limnery.ini || fail "the recent-files list is not in the caller's folder"
display_stop
after=$(git -C "$top" status --porcelain --ignored=no)
[ "$after" = "$before" ] || fail "the checkout changed: $(diff <(echo "$before") <(echo "$after"))"
echo "passed"
