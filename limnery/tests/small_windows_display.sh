# Limnery's smallest picture window on a real display: a 1 x 1 picture opens
# in a window wide enough for its caption, whose close box, clicked with the
# real mouse, closes it.
# Run by tools/display/run.sh: small_windows_display.sh LIMNERY
source "$DISPLAY_TEST_LIB"
limnery=$1
source "$(dirname "$0")/limnery_display_start.sh"
convert -size 1x1 xc:red -type TrueColor "BMP3:$home/pics/eins.bmp"

# caption_box SHOT: the geometry (WxH+X+Y) of the active caption's colour.
caption_box() {
  convert "$1" -fill black +opaque "rgb(10,36,106)" -fill white -opaque "rgb(10,36,106)" -format "%@" info: 2>/dev/null
}

step "a 1 x 1 picture from the command line"
display_start "$limnery" "$home/pics/eins.bmp"
main=$(display_window "^Limnery$")
sleep 1.5
display_alive
display_shot "$shots/limnery-small-window.png"
box=$(caption_box "$shots/limnery-small-window.png")
[[ "$box" =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]] || fail "no active caption on the screen ($box)"
cw=${BASH_REMATCH[1]} ch=${BASH_REMATCH[2]} cx=${BASH_REMATCH[3]} cy=${BASH_REMATCH[4]}
echo "caption ${cw}x${ch} at $cx,$cy"
[ "$cw" -ge 100 ] || fail "the caption is only $cw pixels wide"
[ "$ch" -ge 12 ] || fail "the caption is only $ch pixels high"
# The caption's text, light on the bar, left of the close box.
display_expect_content "$shots/limnery-small-window.png" 3 "$((cw - 30))x${ch}+$cx+$cy"

step "the close box, clicked with the real mouse"
xdotool mousemove $((cx + cw - 10)) $((cy + ch / 2)) sleep 0.3 click 1
sleep 1
display_alive
display_shot "$shots/limnery-small-closed.png"
box=$(caption_box "$shots/limnery-small-closed.png")
[[ "$box" =~ ^0x0 ]] || fail "a caption is still shown ($box)"

limnery_quit
