# Quillet's keys on a real display, typed with xdotool:
# - the gallery builder's tab letters (Alt+T, Alt+H, Alt+B) show the tab's
#   page, the same page a click on the tab shows;
# - Enter and Escape close "JPG-Qualität" (with and without the new value)
#   and Escape closes "Webseite erstellen";
# - F1 in each window opens the help window;
# - Page Up and Page Down step the spin edits by ten;
# - an emptied "Höhe:" is never saved as 0: Speichern by its letter says
#   so, and the field gets its number back when the focus leaves it.
# Values are read back from the settings Quillet writes on quitting.
# Run by tools/display/run.sh: keys_display.sh QUILLET
source "$DISPLAY_TEST_LIB"
quillet=$1
source "$(dirname "$0")/quillet_display_start.sh"
convert -size 640x480 gradient:navy-gold -quality 90 "$photo"

# settings WIDTH QUALITY HEIGHTON: a greeted user with these values.
settings() {
  printf '[Values]\r\nMaxWidth=i:%s\r\nMaxHeight=i:220\r\nHeightOn="s:%s"\r\nWidthOn="s:True"\r\nAutoSaveOn="s:False"\r\nVersion="s:Quillet V1.3.1"\r\nJPG-Quality=i:%s\r\n' \
    "$1" "${3:-False}" "$2" > "$reg"
}
value() { sed -n "s/^$1=i:\([0-9-]*\).*/\1/p" "$reg" | tr -d '\r'; }

# start [ARGS]: Quillet, its main window $main of width $mw, focused by a click.
start() {
  display_start "$quillet" "$@"
  main=$(display_window "Quillet$")
  display_until 20 "the main window's size" xdotool getwindowgeometry "$main"
  display_geometry "$main"
  mw=$WIDTH
  display_click "$main" 150 150
  display_focus "$main"
}
open_quality() {
  quillet_menu 37
  display_window "^JPG-Qualität\$"
}
open_builder() {
  xdotool key ctrl+w
  display_window "^Webseite erstellen\$"
}
# type_into WINDOW X Y TEXT: the edit at X, Y clicked, its text replaced.
type_into() {
  display_click "$1" "$2" "$3"
  display_focus "$1"
  xdotool key ctrl+a BackSpace
  [ -z "$4" ] || xdotool type --delay 50 "$4"
}

step "the gallery builder's tab letters"
settings 400 40
start "$photo"
builder=$(open_builder)
display_geometry "$builder"
bx=$X by=$Y
# What the page area shows now.
page_shot() { import -window root -crop "457x217+$((bx + 8))+$((by + 24))" +repage "$1"; }
# same A B: the two pictures differ in a few pixels at most (a blinking caret).
same() {
  local n
  n=$(compare -metric AE -fuzz 10% "$1" "$2" null: 2>&1 | cut -d' ' -f1) || true
  [ "${n%.*}" -lt 300 ] 2>/dev/null
}
# shows_page REF: polls until the page area looks like REF.
shows_page() { page_shot "$home/now.png" && same "$home/now.png" "$1"; }
not_page() { page_shot "$home/now.png" && ! same "$home/now.png" "$1"; }
# settled: the page area shows the same twice running (it has been drawn).
settled() { page_shot "$home/before.png" && page_shot "$home/now.png" && same "$home/before.png" "$home/now.png"; }
# The pages as clicks on their tabs show them (tab centres along the bar).
page_shot "$home/page-Dateiauswahl.png"
previous=$home/page-Dateiauswahl.png
while read -r tab x; do
  display_click "$builder" "$x" 12
  display_until 20 "the page of the tab $tab" not_page "$previous"
  display_until 20 "the page of the tab $tab drawn" settled
  page_shot "$home/page-$tab.png"
  previous=$home/page-$tab.png
done <<'ROWS'
Tabelle 120
HEAD 176
BODY 295
ROWS
# Back to the first page (whose folder tree follows the busy temporary
# folder, so it is told only by no longer showing the last page).
display_click "$builder" 46 12
display_until 20 "the first page again" not_page "$home/page-BODY.png"
while read -r keys tab; do
  step "$keys shows $tab"
  xdotool key "$keys"
  display_until 20 "the page $tab after $keys" shows_page "$home/page-$tab.png"
  display_shot "$shots/keys-tab-$tab.png"
done <<'ROWS'
alt+t Tabelle
alt+h HEAD
alt+b BODY
alt+t Tabelle
ROWS

step "Escape closes Webseite erstellen"
xdotool key Escape
display_gone "$builder" 20
quillet_quit

# Each row: the window, the key, the quality written afterwards.
while read -r name key want; do
  step "JPG-Qualität: 75 and $key"
  settings 400 40
  start
  win=$(open_quality)
  type_into "$win" 30 11 75
  display_shot "$shots/keys-quality-$key.png"
  xdotool key "$key"
  display_gone "$win" 20
  quillet_quit
  [ "$(value JPG-Quality)" = "$want" ] || fail "$name: JPG-Qualität is $(value JPG-Quality), want $want"
done <<'ROWS'
enter Return 75
keypad-enter KP_Enter 75
escape Escape 40
ROWS

# Each row: the window F1 is typed in.
while read -r name; do
  step "F1 in $name"
  settings 400 40
  start "$photo"
  case $name in
    main) ;;
    quality) win=$(open_quality); display_click "$win" 30 11; display_focus "$win" ;;
    builder) win=$(open_builder); display_click "$win" 200 300; display_focus "$win" ;;
  esac
  xdotool key F1
  help=$(display_window "^Quillet Hilfe$" 20)
  display_shot "$shots/keys-f1-$name.png"
  display_stop
done <<'ROWS'
main
quality
builder
ROWS

# Each row: the spin edit, its start value, the keys, the value written.
while read -r which start_value keys want; do
  step "$which from $start_value: $keys"
  settings "$start_value" "$start_value"
  start
  if [ "$which" = width ]; then
    display_click "$main" $((mw - 141 + 68 + 20)) $((16 + 11))
    # shellcheck disable=SC2086
    xdotool key ${keys//,/ }
    # Beenden comes after the keys in the display's queue.
    quillet_quit
    [ "$(value MaxWidth)" = "$want" ] || fail "$which $keys: $(value MaxWidth), want $want"
  else
    win=$(open_quality)
    display_click "$win" 30 11
    display_focus "$win"
    # shellcheck disable=SC2086
    xdotool key ${keys//,/ } Return
    display_gone "$win" 20
    quillet_quit
    [ "$(value JPG-Quality)" = "$want" ] || fail "$which $keys: $(value JPG-Quality), want $want"
  fi
done <<'ROWS'
width 400 Prior 410
width 400 Next,Next 380
width 400 Prior,Prior,Next,Up 411
quality 95 Prior 100
quality 5 Next 1
quality 40 Prior,Prior 60
ROWS

# Each row: how Speichern is reached with "Höhe:" emptied.
while read -r way; do
  step "Höhe: emptied, then $way"
  settings 400 40 True
  start "$photo"
  hx=$((mw - 141 + 68 + 20)) hy=$((48 + 11))
  type_into "$main" "$hx" "$hy" ""
  display_shot "$shots/keys-height-empty-$way.png"
  case $way in
    alt-s)
      # The button's letter leaves the focus in the field: the program says why it does not save.
      xdotool key alt+s
      box=$(display_window "^Quillet$" 20)
      display_focus "$box"
      display_shot "$shots/keys-height-empty-box.png"
      xdotool key Return
      display_gone "$box" 20
      ;;
    leave)
      # A click into "Breite:" takes the focus away: "Höhe:" gets its number back.
      display_click "$main" "$hx" $((16 + 11))
      ;;
  esac
  quillet_quit
  [ "$(value MaxHeight)" = 220 ] || fail "$way: Höhe is $(value MaxHeight), want 220"
  ls "$home/pics" | grep -v '^photo.jpg$' && fail "$way: a file was written"
done <<'ROWS'
alt-s
leave
ROWS
echo "passed"
