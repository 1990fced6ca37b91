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
source "$(dirname "$0")/tessary_display_start.sh"

step "a folder of sixty pictures"
tessary_start "$home/pics"
sleep 4
display_geometry "$main"
# The first thumbnail chosen, so that the focus frame stays where it is.
display_click "$main" 50 40
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
sleep 0.5
region="$((WIDTH - 60))x$((HEIGHT - 120))+$((X + 20))+$((Y + 60))"
sum() { convert "$1" -crop "$region" +repage -format %# info:; }
# Down to the end and back, so that every thumbnail shown has been drawn
# from the cache (a thumbnail just made is drawn a pixel smaller).
for b in 5 5 5 4 4 4; do
  xdotool click $b
  sleep 1
done
sleep 0.5
display_shot "$shots/wheel-mosaic.png"
display_expect_content "$shots/wheel-mosaic.png" 20 "$region"
start=$(sum "$shots/wheel-mosaic.png")

step "Shift and the wheel: nothing to scroll sideways"
xdotool keydown shift click 5 keyup shift
sleep 1
display_shot "$shots/wheel-mosaic-shift.png"
[ "$(sum "$shots/wheel-mosaic-shift.png")" = "$start" ] || fail "Shift and the wheel moved the mosaic"

step "a notch down"
xdotool click 5
sleep 1.5
display_shot "$shots/wheel-mosaic-down.png"
down=$(sum "$shots/wheel-mosaic-down.png")
[ "$down" != "$start" ] || fail "a notch down did not scroll the mosaic"

step "a second notch down"
xdotool click 5
sleep 1.5
display_shot "$shots/wheel-mosaic-down2.png"
[ "$(sum "$shots/wheel-mosaic-down2.png")" != "$down" ] || fail "a second notch did not scroll on"

step "two notches up"
xdotool click 4
sleep 1
xdotool click 4
sleep 1.5
display_shot "$shots/wheel-mosaic-up.png"
[ "$(sum "$shots/wheel-mosaic-up.png")" = "$start" ] || fail "two notches up did not bring the mosaic back"
display_alive
echo "passed"
