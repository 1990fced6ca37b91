# Quillet on a real display: Up and Down typed into its spin edits step
# them by one and stop at their limits ("Breite" and "JPG-Qualität", read
# back from the settings it writes on quitting), and the JPG-Qualität tool
# window asks the window manager for a small caption with a close button,
# neither minimising nor maximising, at the one size it has.
# Run by tools/display/run.sh: spin_frame_display.sh QUILLET
source "$DISPLAY_TEST_LIB"
quillet=$1
source "$(dirname "$0")/quillet_display_start.sh"

# settings WIDTH QUALITY: a greeted user with these values.
settings() {
  printf '[Values]\r\nMaxWidth=i:%s\r\nMaxHeight=i:220\r\nHeightOn="s:False"\r\nWidthOn="s:True"\r\nAutoSaveOn="s:False"\r\nVersion="s:Quillet V1.3.1"\r\nJPG-Quality=i:%s\r\n' \
    "$1" "$2" > "$reg"
}
# value NAME: the integer Quillet wrote for NAME.
value() { sed -n "s/^$1=i:\([0-9-]*\).*/\1/p" "$reg" | tr -d '\r'; }

start() {
  display_start "$quillet"
  main=$(display_window "Quillet$")
  quillet_drawn
}

# The JPG-Qualität window from the popup menu of the main window.
open_quality() {
  quillet_menu 37
  display_window "^JPG-Qualität\$"
}

# close_quality WINDOW: its OK button (it is modal).
close_quality() {
  display_click "$1" 109 11
  display_gone "$1"
}

# keys WINDOW X Y KEYS...: a click into the edit at X, Y, then the keys one
# by one. The program takes them in their order, the quit after them.
keys() {
  local win=$1 x=$2 y=$3
  shift 3
  display_click "$win" "$x" "$y"
  local k
  for k in "$@"; do xdotool key "$k"; done
}

# Each case: the start values, the spin edit ("width" or "quality"), the
# keys, and what is written afterwards.
while read -r name width quality which keylist want; do
  step "$name"
  settings "$width" "$quality"
  start
  # shellcheck disable=SC2086
  if [ "$which" = width ]; then
    keys "$main" $((mw - 141 + 68 + 20)) $((16 + 11)) ${keylist//,/ }
    display_shot "$shots/spin-$which-$name.png"
    quillet_quit
    [ "$(value MaxWidth)" = "$want" ] || fail "$name: Breite is $(value MaxWidth), want $want"
  else
    win=$(open_quality)
    keys "$win" 30 11 ${keylist//,/ }
    display_shot "$shots/spin-$which-$name.png"
    close_quality "$win"
    quillet_quit
    [ "$(value JPG-Quality)" = "$want" ] || fail "$name: JPG-Qualität is $(value JPG-Quality), want $want"
  fi
done <<'EOF'
width-up-and-down 400 40 width Up,Up,Up,Down 402
quality-up-to-the-top 97 97 quality Up,Up,Up,Up,Up 100
quality-down-to-the-bottom 3 3 quality Down,Down,Down,Down,Down,Up 2
EOF

step "the JPG-Qualität window's frame"
settings 400 40
start
win=$(open_quality)
props=$(xprop -id "$win" _NET_WM_WINDOW_TYPE _MOTIF_WM_HINTS)
echo "$props"
grep -q '_NET_WM_WINDOW_TYPE_UTILITY' <<<"$props" || fail "not a utility window: $props"
hints=$(sed -n 's/^_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = //p' <<<"$props" | tr -d ' ')
[ -n "$hints" ] || fail "no window manager hints"
IFS=, read -r flags functions decorations _ <<<"$hints"
# Functions given (flag 1), not "all" (1); no minimise (8) or maximise (16);
# close (32) there. Decorations: not "all" (1), no minimise (32) or maximise (64) box.
(( flags & 1 )) || fail "the functions are not given ($hints)"
(( !(functions & 1) && !(functions & 24) && (functions & 32) )) || fail "functions $functions ($hints)"
(( !(flags & 2) || (!(decorations & 1) && !(decorations & 96)) )) || fail "decorations $decorations ($hints)"
# It does not size: its least and its largest size are the same.
sizes=$(xprop -id "$win" WM_NORMAL_HINTS)
least=$(sed -n 's/.*minimum size: //p' <<<"$sizes")
most=$(sed -n 's/.*maximum size: //p' <<<"$sizes")
[ -n "$least" ] && [ "$least" = "$most" ] || fail "the window sizes: $sizes"
display_shot "$shots/spin-quality-frame.png"
close_quality "$win"
quillet_quit
echo "passed"
