# Limnery's smallest picture window on a real display: a 1 x 1 picture opens
# in a window wide enough for its caption, whose close box, clicked with the
# real mouse, closes it.
# Run by tools/display/run.sh: small_windows_display.sh LIMNERY
source "$DISPLAY_TEST_LIB"
limnery=$1
source "$(dirname "$0")/limnery_display_start.sh"
convert -size 1x1 xc:red -type TrueColor "BMP3:$home/pics/eins.bmp"

step "a 1 x 1 picture from the command line"
display_start "$limnery" "$home/pics/eins.bmp"
main=$(display_window "^Limnery$")
display_geometry "$main"
limnery_child "$shots/limnery-small-window.png"
display_alive
limnery_caption "$shots/limnery-small-window.png"
[ "$cw" -ge 100 ] || fail "the caption is only $cw pixels wide"
[ "$ch" -ge 12 ] || fail "the caption is only $ch pixels high"
# The caption's text, light on the bar, left of the close box.
display_expect_content "$shots/limnery-small-window.png" 3 "$((cw - 30))x${ch}+$cx+$cy"

step "the close box, clicked with the real mouse"
xdotool mousemove $((cx + cw - 10)) $((cy + ch / 2)) click 1
caption_hidden() { ! caption_shown "$1"; }
display_poll 30 display_shot_and "$shots/limnery-small-closed.png" caption_hidden "$shots/limnery-small-closed.png" || true
display_alive
limnery_caption_gone "$shots/limnery-small-closed.png"

limnery_quit
