# tskrd32's mosaic and the mouse wheel on a real display: with more
# thumbnails than fit, a notch down scrolls the grid, a notch up brings it
# back as it was; Shift with the wheel has nothing to scroll sideways.
# Run by tools/display/run.sh: wheel_display.sh TSKRD32
source "$DISPLAY_TEST_LIB"
tskrd=$1
home=$DISPLAY_TEST_DIR
mkdir -p "$home/pics"
for i in $(seq 1 60); do
  convert -size 160x120 "xc:rgb($((i * 4)),$((250 - i * 4)),$(( (i * 37) % 256 )))" "$home/pics/p$i.bmp"
done
source "$(dirname "${BASH_SOURCE[0]}")/tessary_display_start.sh"

step "a folder of sixty pictures"
tessary_start "$home/pics"
display_geometry "$main"
region="$((WIDTH - 60))x$((HEIGHT - 120))+$((X + 20))+$((Y + 60))"
display_wait_content 30 "$home/filled.png" 20 "$region"
display_settles 30 "the thumbnails" "$home/filled.png" "$region"
# The first thumbnail chosen, so that the focus frame stays where it is.
display_click "$main" 50 40
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
sum() { convert "$1" -crop "$region" +repage -format %# info:; }
# notch BUTTON [SECONDS]: a wheel click; waits until the mosaic has moved
# (SECONDS at most: at an end it does not) and is still.
notch() {
  local before
  display_settles 30 "the mosaic" "$home/notch.png" "$region"
  before=$(sum "$home/notch.png")
  xdotool click "$1"
  display_poll "${2:-30}" display_shot_and "$home/notch.png" display_sum_not "$home/notch.png" "$region" "$before" || true
  display_settles 30 "the mosaic" "$home/notch.png" "$region"
}
# Down to the end and back, so that every thumbnail shown has been drawn
# from the cache (a thumbnail just made is drawn a pixel smaller).
for b in 5 5 5 4 4 4; do notch "$b" 5; done
display_shot "$shots/wheel-mosaic.png"
display_expect_content "$shots/wheel-mosaic.png" 20 "$region"
start=$(sum "$shots/wheel-mosaic.png")

step "Shift and the wheel: nothing to scroll sideways"
xdotool keydown shift click 5 keyup shift
# What does not move shows nothing to wait for: the notch is given a second.
sleep 1 # nothing to observe: see above
display_shot "$shots/wheel-mosaic-shift.png"
[ "$(sum "$shots/wheel-mosaic-shift.png")" = "$start" ] || fail "Shift and the wheel moved the mosaic"

step "a notch down"
notch 5
cp "$home/notch.png" "$shots/wheel-mosaic-down.png"
down=$(sum "$shots/wheel-mosaic-down.png")
[ "$down" != "$start" ] || fail "a notch down did not scroll the mosaic"

step "a second notch down"
notch 5
cp "$home/notch.png" "$shots/wheel-mosaic-down2.png"
[ "$(sum "$shots/wheel-mosaic-down2.png")" != "$down" ] || fail "a second notch did not scroll on"

step "two notches up"
notch 4
xdotool click 4
display_poll 30 display_shot_and "$shots/wheel-mosaic-up.png" display_sum_is "$shots/wheel-mosaic-up.png" "$region" "$start" || true
[ "$(sum "$shots/wheel-mosaic-up.png")" = "$start" ] || fail "two notches up did not bring the mosaic back"
display_alive
echo "passed"
