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

for shape in 16000x100 100x16000; do
  step "a $shape picture through ö&ffnen..."
  file=$home/pics/lang-$shape.bmp
  convert -size "$shape" gradient:red-blue -type TrueColor "BMP3:$file"
  limnery_open "$file"
  display_until 30 "the $shape picture's window" limnery_caption_shown
  sleep 0.5  # the window is laid out and painted after its caption shows
  shot=$shots/long-$shape.png
  display_shot "$shot"
  limnery_caption "$shot"
  # The whole window, caption and close box included, inside the main window.
  [ "$cx" -ge "$mx" ] && [ $((cx + cw)) -le $((mx + mw)) ] || fail "$shape: the caption runs out of the main window"
  [ "$cy" -ge "$my" ] && [ "$cy" -le $((my + mh)) ] || fail "$shape: the caption is outside the main window"
  # The strip below the caption and the picture (red at its top) below it show.
  display_expect_content "$shot" 8 "300x26+$cx+$((cy + ch))"
  below=$(convert "$shot" -crop "90x90+$((cx + 4))+$((cy + ch + 28))" +repage -format "%[fx:maxima.r > 0.9]" info:)
  [ "$below" = 1 ] || fail "$shape: no picture under the strip ($below)"

  step "$shape: the close box with the real mouse"
  xdotool mousemove $((cx + cw - 10)) $((cy + ch / 2)) sleep 0.3 click 1
  display_until 20 "the closed $shape window" limnery_caption_hidden
  display_alive
done

limnery_quit
