# Limnery's catalogue on a real display: forty pictures previewed, saved as a
# catalogue and opened again from it; its vertical scroll bar, dragged to the
# end with the real mouse, shows the last row whole.
# Run by tools/display/run.sh: catalogue_scroll_display.sh LIMNERY
source "$DISPLAY_TEST_LIB"
limnery=$1
source "$(dirname "$0")/limnery_display_start.sh"
mkdir -p "$home/fotos"
# Seven rows of six; the last row's four are green with a blue band at the
# bottom, a fifth of their height.
for i in $(seq 100 135); do
  convert -size 200x150 "xc:rgb($((i * 2)),$((255 - i)),90)" -type TrueColor "BMP3:$home/fotos/p$i.bmp"
done
for i in $(seq 136 139); do
  convert -size 200x150 xc:lime -fill blue -draw "rectangle 0,120 199,149" -type TrueColor "BMP3:$home/fotos/p$i.bmp"
done

step "&Vorschau of the folder, then speichern &unter... a catalogue"
limnery_start
limnery_preview "$home/fotos/p100.bmp"
display_geometry "$main"
limnery_child "$shots/limnery-catalogue-preview.png"
display_alive
before=$(display_windows)
limnery_menu d
# "speichern &unter..." has its letter alone: the letter chooses it.
xdotool key u
display_gone "$popup"
save=$(display_new_box "$before" "^Speichern unter$")
xdotool type --delay 10 "$home/katalog.cts"
display_shot "$shots/limnery-catalogue-save.png"
limnery_accept "$save"
display_poll 60 test -s "$home/katalog.cts" || fail "no catalogue was written"
display_poll 60 test -s "$home/katalog/0039.jpg" || fail "the thumbnails were not written"
limnery_quit

step "the catalogue opened again from the command line"
display_start "$limnery" "$home/katalog.cts"
main=$(display_window "^Limnery$")
display_geometry "$main"
limnery_child "$shots/limnery-catalogue-reopened.png"
display_alive
limnery_caption "$shots/limnery-catalogue-reopened.png"
# The vertical scroll bar at the right edge, below the 26-pixel strip: its
# thumb just under the up arrow, dragged far down.
bar_x=$((cx + cw - 9))
thumb_y=$((cy + ch + 26 + 16 + 6))
xdotool mousemove "$bar_x" "$thumb_y" mousedown 1 \
  mousemove "$bar_x" $((thumb_y + 300)) mousemove "$bar_x" $((thumb_y + 900)) mouseup 1
# The last row's blue bands (a fifth of 96 pixels: 19) show whole.
band() {
  convert "$1" -crop "$((cw - 30))x2000+$cx+$cy" +repage \
    -fuzz 25% -fill black +opaque blue -fill white -opaque blue -format "%@" info: 2>/dev/null
}
band_whole() {
  [[ "$(band "$1")" =~ ^([0-9]+)x([0-9]+)\+ ]] && [ "${BASH_REMATCH[2]}" -ge 18 ] && [ "${BASH_REMATCH[1]}" -ge 100 ]
}
display_poll 30 display_shot_and "$shots/limnery-catalogue-end.png" band_whole "$shots/limnery-catalogue-end.png" || true
band=$(band "$shots/limnery-catalogue-end.png")
echo "blue band $band"
[[ "$band" =~ ^([0-9]+)x([0-9]+)\+ ]] || fail "the last row is not in view ($band)"
[ "${BASH_REMATCH[2]}" -ge 18 ] || fail "the last row is cut: its band is ${BASH_REMATCH[2]} pixels high"
[ "${BASH_REMATCH[1]}" -ge 100 ] || fail "the last row shows only ${BASH_REMATCH[1]} pixels of its band"

limnery_quit
