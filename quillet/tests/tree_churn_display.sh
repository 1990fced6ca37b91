# Quillet's gallery builder beside a busy folder: a sibling of the builder's
# folder made and removed 1000 times a second for 10 s, with the builder open
# and then closed. Open, Quillet reads the busy folder a few times a second
# at most, its tree keeps its view where it was and its mark, and a click on
# a named folder chooses that folder; closed, it reads nothing. Both times it
# takes a small part of a processor, by its own accounting.
# Run by tools/display/run.sh: tree_churn_display.sh QUILLET
source "$DISPLAY_TEST_LIB"
quillet=$1
source "$(dirname "$0")/quillet_display_start.sh"
churn=$(dirname "$0")/folder_churn.py

base=$home/pics/baum
for i in $(seq -w 0 39); do mkdir -p "$base/a$i"; done
convert -size 64x48 gradient:navy-gold -quality 90 "$base/a30/bild.jpg"
changes=10000 rate=1000
churner=""
trap '[ -z "$churner" ] || kill "$churner" 2>/dev/null || true; display_cleanup' EXIT

# check_churn RESULT WHAT MAXREADS: processor time under a fifth of the
# churn's own duration, and at most MAXREADS reads per second of it.
check_churn() {
  local cpu duration reads
  read -r cpu duration reads < "$1"
  echo "$2: $cpu s of processor in $duration s, $reads reads of the busy folder"
  awk -v c="$cpu" -v d="$duration" 'BEGIN { exit !(c < d / 5) }' || fail "$2: $cpu s of processor in $duration s"
  awk -v r="$reads" -v d="$duration" -v m="$3" 'BEGIN { exit !(r <= m * d + 1) }' || fail "$2: $reads reads in $duration s"
}

step "start, open the builder on the folder a30"
display_start "$quillet" "$base/a30/bild.jpg"
main=$(display_window "^bild.jpg - Quillet$")
quillet_drawn
display_click "$main" 150 150
display_focus "$main"
xdotool key ctrl+w
builder=$(display_window "^Webseite erstellen\$")
display_geometry "$builder"
bx=$X by=$Y
# The tree (at 16,48 in the window): the names of its folders a.., from
# where they begin to the left of its scroll bar (whose thumb follows the
# rows above the view, which change), the sign of whether a folder has
# sub-folders left out (it shows once they have been read). The root has an
# indent of its own.
vx=$((16 + 3)) vy=$((48 + 3))
depth=$(tr -cd / <<<"$base/a27" | wc -c)
nx=$(((depth + 1) * 19))
[ "$nx" -lt 170 ] || fail "the folders a.. lie too deep for the view ($base)"
view="$((200 - nx))x179+$((bx + vx + nx))+$((by + vy))"
view_shot() { import -window root -crop "$view" +repage "$1"; }
same() {
  local n
  n=$(compare -metric AE "$1" "$2" null: 2>&1 | cut -d' ' -f1) || true
  [ "${n%.*}" -eq 0 ] 2>/dev/null
}
settled() { view_shot "$home/v1.png" && view_shot "$home/v2.png" && same "$home/v1.png" "$home/v2.png"; }
# marked_rows FILE: the first and last row (y in the view) of the marked
# entry: the pixels down the view's last column that are not the white of
# the others (no name reaches that far).
marked_rows() {
  convert "$1" -crop 1x179+$((200 - nx - 1))+0 +repage -depth 8 txt:- |
    awk -F'[,: ]+' 'NR > 1 && $0 !~ /#FFFFFF/ { if (first == "") first = $2; last = $2 } END { if (first == "") exit 1; print first, last }'
}
marked() { view_shot "$home/m.png" && marked_rows "$home/m.png" >/dev/null; }
display_until 30 "the tree drawn with its mark" marked
display_until 30 "the tree standing still" settled
view_shot "$home/before.png"
read -r top bottom < <(marked_rows "$home/before.png")
row=$((bottom - top + 1))
echo "the mark: rows $top-$bottom of the view"
[ "$row" -ge 8 ] && [ "$row" -le 40 ] || fail "a marked row $row pixels high"
# a27 lies three rows above a30.
click_y=$((top - 3 * row + row / 2))
[ "$click_y" -gt 0 ] || fail "a27 is not in view"
# No hint over the tree: the pointer away from the windows.
xdotool mousemove 0 0

step "the builder open: the sibling 0busy changes $rate times a second"
python3 "$churn" "$DISPLAY_TEST_PID" "$base" "$changes" "$rate" > "$home/open.txt" &
churner=$!
# The view stays as it was, shot after shot, until the click; then as the click left it.
ref=$home/before.png shots_taken=0 clicked=""
while kill -0 "$churner" 2>/dev/null; do
  view_shot "$home/now.png"
  same "$home/now.png" "$ref" || { cp "$home/now.png" "$shots/churn-moved.png"; cp "$ref" "$shots/churn-ref.png"; fail "the view moved during the churn (shot $shots_taken)"; }
  shots_taken=$((shots_taken + 1))
  if [ -z "$clicked" ] && [ "$shots_taken" -ge 5 ]; then
    display_click "$builder" $((vx + nx + 8)) $((vy + click_y))
    xdotool mousemove 0 0
    clicked=yes
    mark_moved() { view_shot "$home/m.png" && [ "$(marked_rows "$home/m.png" | cut -d' ' -f1)" -lt "$top" ]; }
    display_until 20 "the mark on the clicked row" mark_moved
    display_until 20 "the tree standing still after the click" settled
    view_shot "$home/after.png"
    ref=$home/after.png
  fi
  sleep 0.2 # between two looks
done
wait "$churner" || fail "the churn failed"
[ -n "$clicked" ] || fail "the churn ended before the click"
display_shot "$shots/churn-open.png"
check_churn "$home/open.txt" "builder open" 4

step "the builder closed: the same churn"
xdotool key Escape
display_gone "$builder" 20
python3 "$churn" "$DISPLAY_TEST_PID" "$base" "$changes" "$rate" > "$home/closed.txt"
check_churn "$home/closed.txt" "builder closed" 0

quillet_quit
dir=$(sed -n 's/^Web_LastDirectory="s:\(.*\)"\r*$/\1/p' "$reg")
[ "${dir%/}" = "$base/a27" ] || fail "the builder's folder is $dir, want $base/a27"
echo "passed"
