# Sourced by Quillet's display tests after lib.sh: a home of its own under
# $home with its folders, a single-instance name of the test's own, and a user
# who has been greeted, fits to 400 pixels wide and saves by hand; with the
# steps the tests share on the main window $main (of width $mw).
home=$DISPLAY_TEST_DIR
mkdir -p "$home/config/Dovrel" "$home/data" "$home/run" "$home/pics"
chmod 700 "$home/run"
export HOME=$home XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data XDG_RUNTIME_DIR=$home/run
export QUILLET_INSTANCE=display-$(basename "$0" .sh)-$$
reg=$home/config/Dovrel/Quillet.reg
printf '[Values]\r\nMaxWidth=i:400\r\nMaxHeight=i:220\r\nHeightOn="s:False"\r\nWidthOn="s:True"\r\nAutoSaveOn="s:False"\r\nVersion="s:Quillet V1.3.1"\r\n' \
  > "$reg"
photo=$home/pics/photo.jpg
shots=${DISPLAY_TEST_SHOTS:-$home}

# quillet_menu PERCENT: the main window's popup menu, its entry at PERCENT of
# the menu's height clicked; the menu gone.
quillet_menu() {
  local before menu
  before=$(display_windows)
  display_click "$main" 150 150 3
  menu=$(display_new_window "$before")
  display_geometry "$menu"
  display_click "$menu" 40 $((HEIGHT * $1 / 100))
  display_gone "$menu"
}

# quillet_drawn: waits until the main window ($main) is drawn: buttons,
# settings and their labels; sets mx, my and mw to its place and width.
quillet_drawn() {
  display_geometry "$main"
  mx=$X my=$Y mw=$WIDTH
  display_wait_content 30 "$home/drawn.png" 3 "16x110+$((mx + mw - 141 + 118))+$((my + 127))"
}

# quillet_quit: "Beenden"; fails unless Quillet ends with status 0.
quillet_quit() {
  display_click "$main" $((mw - 141 + 24 + 44)) $((208 + 12))
  local status=0
  display_wait_exit 30 || status=$?
  [ "$status" -eq 0 ] || fail "Quillet ended with status $status"
}
