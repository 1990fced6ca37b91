# Quillet's keys on a real display, typed with xdotool:
# - the gallery builder's tab letters (Alt+T, Alt+H, Alt+B) show the tab's
#   page, the same page a click on the tab shows;
# - Enter and Escape close "JPG-Qualität" (with and without the new value)
#   and Escape closes "Webseite erstellen";
# - F1 in each window opens the help window;
# - Page Up and Page Down step the spin edits by ten;
# - an emptied "Höhe:" is never saved as 0: it gets its number back when
#   the focus leaves it, and before Speichern acts, by its letter as by a
#   click;
# - "Breite:" and "Höhe:" take digits only: letters and blanks typed, and
#   a text pasted with Ctrl+V or the middle button, are refused.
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

# Each row: the case, the key, what is typed first ("-" for emptying the
# field), the quality written afterwards. An emptied field gets its number
# back before OK takes it.
while read -r name key typed want; do
  [ "$typed" != - ] || typed=""
  step "JPG-Qualität: \"$typed\" and $key"
  settings 400 40
  start
  win=$(open_quality)
  type_into "$win" 30 11 "$typed"
  display_shot "$shots/keys-quality-$name.png"
  xdotool key "$key"
  display_gone "$win" 20
  quillet_quit
  [ "$(value JPG-Quality)" = "$want" ] || fail "$name: JPG-Qualität is $(value JPG-Quality), want $want"
done <<'ROWS'
enter Return 75 75
keypad-enter KP_Enter 75 75
escape Escape 75 40
emptied-enter Return - 40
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

# Each row: how "Höhe:" is left after it was emptied. Speichern, by its
# letter or by a click, finds the field's number back and opens the save
# dialog (left with Escape).
while read -r way; do
  step "Höhe: emptied, then $way"
  settings 400 40 True
  start "$photo"
  hx=$((mw - 141 + 68 + 20)) hy=$((48 + 11))
  type_into "$main" "$hx" "$hy" ""
  display_shot "$shots/keys-height-empty-$way.png"
  before=$(display_windows)
  case $way in
    alt-s) xdotool key alt+s ;;
    click) display_click "$main" $((mw - 141 + 24 + 44)) $((168 + 12)) ;;
    # A click into "Breite:" takes the focus away.
    leave) display_click "$main" "$hx" $((16 + 11)) ;;
  esac
  if [ "$way" != leave ]; then
    dialog=$(display_new_window "$before" 20)
    display_focus "$dialog"
    display_shot "$shots/keys-height-empty-$way-dialog.png"
    xdotool key Escape
    display_gone "$dialog" 20
  fi
  quillet_quit
  [ "$(value MaxHeight)" = 220 ] || fail "$way: Höhe is $(value MaxHeight), want 220"
  ls "$home/pics" | grep -v '^photo.jpg$' && fail "$way: a file was written"
done <<'ROWS'
alt-s
click
leave
ROWS

# Each row: the field, what is typed into it after Ctrl+A (xdotool's
# names of keys, "paste" for Ctrl+V and "middle" for the middle button with
# "250px" copied and selected elsewhere), the value written.
copy_text() {
  # The builder's file name field holds the text, selected and copied.
  builder=$(open_builder)
  display_click "$builder" $((72 + 20)) $((256 + 10))
  display_focus "$builder"
  xdotool key ctrl+a BackSpace
  xdotool type --delay 50 "$1"
  xdotool key ctrl+a ctrl+c
  xdotool key Escape
  display_gone "$builder" 20
}
while read -r field keys want; do
  step "$field: $keys"
  settings 400 40 True
  start
  if [ "$field" = Breite ]; then fy=$((16 + 11)) name=MaxWidth; else fy=$((48 + 11)) name=MaxHeight; fi
  fx=$((mw - 141 + 68 + 20))
  case $keys in
    paste:*|middle:*) copy_text "$(tr _ " " <<<"${keys#*:}")" ;;
  esac
  display_click "$main" "$fx" "$fy"
  display_focus "$main"
  case $keys in
    paste:*) xdotool key ctrl+a ctrl+v ;;
    middle:*) xdotool key End; display_click "$main" "$fx" "$fy" 2 ;;
    *) xdotool key ctrl+a; xdotool type --delay 50 "${keys//_/ }" ;;
  esac
  display_shot "$shots/keys-digits-$field-${keys//[: ]/-}.png"
  if [ "$field" = Breite ]; then
    # The window follows the width (its picture area is at least 240 wide):
    # Beenden moves with it.
    image() { echo $(($1 + 20 > 240 ? $1 + 20 : 240)); }
    mw=$((mw - $(image 400) + $(image "$want")))
    width_is() { display_geometry "$main" && [ "$WIDTH" -eq "$mw" ]; }
    display_until 20 "the window $mw wide" width_is
  fi
  quillet_quit
  [ "$(value "$name")" = "$want" ] || fail "$field $keys: $(value "$name"), want $want"
done <<'ROWS'
Breite 250px 250
Breite 3x5 35
Breite _3_0_0_ 300
Breite paste:250px 400
Breite paste:250 250
Breite middle:250px 400
Höhe 12a3 123
Höhe paste:3x5 220
Höhe middle:_250 220
ROWS
echo "passed"
