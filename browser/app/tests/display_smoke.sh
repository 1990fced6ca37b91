# tskrd32 on a real display: fills its window from a folder of photographs,
# takes a click, a drag to another cell and a page down; a second start shows
# the thumbnails from the cache in the start folder's "TEMP".
# Run by tools/display/run.sh: display_smoke.sh TSKRD32
source "$DISPLAY_TEST_LIB"
tskrd=$1
home=$DISPLAY_TEST_DIR
mkdir -p "$home/pics" "$home/start"
# Neither the start-up note nor Choose Path: the folder of the command line.
printf '[Settings]\r\nPathDlgAfterStart=0\r\nImportantMsg=0\r\n' > "$home/start/TESKARD.INI"
for i in $(seq 10 89); do
  convert -seed "$i" -size 320x240 plasma:fractal -quality 85 "$home/pics/p$i.jpg"
done
shots=${DISPLAY_TEST_SHOTS:-$home}
cache=$home/start/TEMP$home/pics
cached() { find "$cache" -name '*.jpg.TMB' 2>/dev/null | wc -l; }
cached_at_least() { [ "$(cached)" -ge "$1" ]; }
wait_cached() { display_poll 60 cached_at_least "$1" || fail "only $(cached) of $1 thumbnails cached"; }

step "start with a folder"
cd "$home/start"
display_start "$tskrd" "$home/pics"
main=$(display_window "^Tessary32 1.4")
display_geometry "$main"
mx=$X my=$Y mw=$WIDTH mh=$HEIGHT
row="360x70+$((mx + 10))+$((my + 8))"
# The visible rows come first; the rest follow within the load block.
wait_cached 80
display_wait_content 30 "$shots/tskrd32-first.png" 1000 "$row"
display_settles 30 "the thumbnails" "$shots/tskrd32-first.png" "${mw}x${mh}+$mx+$my"

step "click a thumbnail, drag another to the fourth cell"
first=$(display_sum "$shots/tskrd32-first.png" "$row")
display_click "$main" 50 40
xdotool mousemove --window "$main" 140 40 mousedown 1
for x in 170 210 250 290 320; do xdotool mousemove --window "$main" "$x" 42; done
xdotool mouseup 1
# The click's focus frame and the dragged thumbnail show in the first row.
display_changes 30 "the click and the drag in the first row" "$shots/tskrd32-dragged.png" "$row" "$first"
display_settles 30 "the dragged thumbnail" "$shots/tskrd32-dragged.png" "${mw}x${mh}+$mx+$my"
display_alive
display_expect_content "$shots/tskrd32-dragged.png" 1000 "$row"

step "page down on the scroll bar"
display_click "$main" $((mw - 8)) $((mh - 40))
display_poll 30 display_shot_and "$shots/tskrd32-scrolled.png" display_sum_not "$shots/tskrd32-scrolled.png" "" \
  "$(display_sum "$shots/tskrd32-dragged.png")" || true
display_settles 30 "the page" "$shots/tskrd32-scrolled.png" "${mw}x${mh}+$mx+$my"
display_alive
display_expect_content "$shots/tskrd32-scrolled.png" 1000 "360x70+$((mx + 10))+$((my + 8))"
cmp -s "$shots/tskrd32-dragged.png" "$shots/tskrd32-scrolled.png" && fail "the page did not move"

step "a second start shows the thumbnails from the cache"
before=$(find "$cache" -name '*.TMB' -printf '%p %T@\n' | sort)
kill "$DISPLAY_TEST_PID"
wait "$DISPLAY_TEST_PID" 2>/dev/null || true
display_start "$tskrd" "$home/pics"
main=$(display_window "^Tessary32 1.4")
display_wait_content 30 "$shots/tskrd32-again.png" 1000 "$row"
display_settles 30 "the thumbnails" "$shots/tskrd32-again.png" "${mw}x${mh}+$mx+$my"
display_alive
after=$(find "$cache" -name '*.TMB' -printf '%p %T@\n' | sort)
[ "$before" = "$after" ] || fail "the cache files were written again"
echo "passed"
