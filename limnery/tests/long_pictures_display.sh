# Limnery on a real display: a 16000 x 100 and a 100 x 16000 picture open in
# editing windows that lie wholly inside the main window, show their tool
# strip and their picture, and close with the real mouse on their close box.
# Run by tools/display/run.sh: long_pictures_display.sh LIMNERY
source "$DISPLAY_TEST_LIB"
limnery=$1
source "$(dirname "$0")/limnery_display_start.sh"
limnery_start
display_geometry "$main"
mx=$X my=$Y mw=$WIDTH mh=$HEIGHT

# painted SHOT: the screen taken as SHOT shows an active picture window with
# its tool strip and, below it, its picture (red at its top).
painted() {
  display_shot "$1"
  local box
  box=$(caption_extent "$1")
  [[ "$box" =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]] && [[ "$box" != 0x0* ]] || return 1
  local h=${BASH_REMATCH[2]} x=${BASH_REMATCH[3]} y=${BASH_REMATCH[4]}
  display_has_content "$1" 8 "300x26+$x+$((y + h))" &&
    [ "$(convert "$1" -crop "90x90+$((x + 4))+$((y + h + 28))" +repage -format "%[fx:maxima.r > 0.9]" info:)" = 1 ]
}
# pointer_at X Y: the pointer is at X, Y on the screen.
pointer_at() { [ "$(xdotool getmouselocation --shell | sed -n 's/^[XY]=//p' | paste -sd,)" = "$1,$2" ]; }

for shape in 16000x100 100x16000; do
  step "a $shape picture through ö&ffnen..."
  file=$home/pics/lang-$shape.bmp
  convert -size "$shape" gradient:red-blue -type TrueColor "BMP3:$file"
  limnery_open "$file"
  shot=$shots/long-$shape.png
  # The window is laid out and painted after its caption shows; what is
  # checked below is looked at once it has come.
  display_poll 30 painted "$shot" || true
  limnery_caption "$shot"
  # The whole window, caption and close box included, inside the main window.
  [ "$cx" -ge "$mx" ] && [ $((cx + cw)) -le $((mx + mw)) ] || fail "$shape: the caption runs out of the main window"
  [ "$cy" -ge "$my" ] && [ "$cy" -le $((my + mh)) ] || fail "$shape: the caption is outside the main window"
  # The strip below the caption and the picture (red at its top) below it show.
  display_expect_content "$shot" 8 "300x26+$cx+$((cy + ch))"
  below=$(convert "$shot" -crop "90x90+$((cx + 4))+$((cy + ch + 28))" +repage -format "%[fx:maxima.r > 0.9]" info:)
  [ "$below" = 1 ] || fail "$shape: no picture under the strip ($below)"

  step "$shape: the close box with the real mouse"
  xdotool mousemove $((cx + cw - 10)) $((cy + ch / 2))
  display_until 10 "the pointer on the close box" pointer_at $((cx + cw - 10)) $((cy + ch / 2))
  xdotool click 1
  display_until 20 "the closed $shape window" limnery_caption_hidden
  display_alive
done

limnery_quit
