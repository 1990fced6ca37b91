# Sourced by display tests after lib.sh: a help page of the test's own whose
# topics each fill the help viewer with a colour of their own, so that the
# screen tells which topic it shows; and where the viewer stands among the
# windows.

HELP_TOPIC_COLOURS=(red lime blue yellow magenta cyan orange purple teal olive maroon navy)

# help_topic_page FILE TITLE TOPIC...: writes the page called TITLE; each
# topic is an anchor followed by a block of its colour taller than the viewer.
help_topic_page() {
  local file=$1 title=$2 i=0 topic
  shift 2
  HELP_TOPICS=("$@")
  {
    echo "<html><head><meta charset=\"utf-8\"><title>$title</title></head><body>"
    for topic in "$@"; do
      echo "<a name=\"$topic\"></a><table width=\"100%\" cellspacing=\"0\" bgcolor=\"${HELP_TOPIC_COLOURS[i]}\"><tr><td>"
      printf '%.0s<br>' $(seq 120)
      echo "</td></tr></table>"
      i=$((i + 1))
    done
    echo "</body></html>"
  } >"$file"
}

# help_own_folder PROGRAM FOLDER: PROGRAM copied into FOLDER, where it looks
# for its help, its libraries still found where the build put them; sets
# HELP_PROGRAM to the copy.
help_own_folder() {
  local libs
  mkdir -p "$2"
  cp "$1" "$2/"
  libs=$(ldd "$1" | awk '$3 ~ /^\// { print $3 }' | xargs -n1 dirname | sort -u | paste -sd:)
  export LD_LIBRARY_PATH=$libs${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}
  HELP_PROGRAM=$2/$(basename "$1")
}

# The colour of the middle of window ID's text on the screen SHOT, as ImageMagick names it.
help_middle_colour() {
  display_geometry "$1"
  convert "$2" -crop "100x100+$((X + WIDTH / 2 - 50))+$((Y + HEIGHT / 2 - 50))" +repage -scale '1x1!' \
    -format '%[pixel:p{0,0}]' info:
}

# help_shows_topic ID TOPIC SHOT: the viewer ID shows TOPIC's colour (the screen left in SHOT).
help_shows_topic() {
  local i
  for i in "${!HELP_TOPICS[@]}"; do
    [ "${HELP_TOPICS[i]}" = "$2" ] || continue
    display_shot "$3"
    [ "$(help_middle_colour "$1" "$3")" = "$(convert "xc:${HELP_TOPIC_COLOURS[i]}" -format '%[pixel:p{0,0}]' info:)" ]
    return
  done
  fail "no topic $2 on the test's help page"
}

# help_expect_topic ID TOPIC SHOT: waits until the viewer ID shows TOPIC.
help_expect_topic() {
  display_poll 30 help_shows_topic "$1" "$2" "$3" ||
    fail "the help viewer does not show the topic $2 (its middle is $(help_middle_colour "$1" "$3"))"
}

# The top-level windows from the bottom up: the window manager's stacking of
# its clients where one runs, else the X server's of the root's children.
help_stacking() {
  local list id
  list=$(xprop -root _NET_CLIENT_LIST_STACKING 2>/dev/null | sed -n 's/.*# //p' | tr -d ',')
  if [ -n "$list" ]; then
    for id in $list; do echo $((id)); done
  else
    # xwininfo names them from the top down.
    xwininfo -root -children | awk '$1 ~ /^0x/ { print $1 }' | tac | while read -r id; do echo $((id)); done
  fi
}

# help_above ID UNDER: window ID stands above window UNDER.
help_above() {
  local order at_id at_under
  order=$(help_stacking)
  at_id=$(grep -nx "$1" <<<"$order" | cut -d: -f1)
  at_under=$(grep -nx "$2" <<<"$order" | cut -d: -f1)
  [ -n "$at_id" ] && [ -n "$at_under" ] && [ "$at_id" -gt "$at_under" ]
}

# help_in_dialog DIALOG HELP TOPIC INDEX CLOSE SHOT: F1 in the dialog DIALOG
# (a window id), once it has the keyboard by itself, opens the help viewer
# called HELP (a regular expression) over it at TOPIC; the viewer has the
# keyboard while the dialog stays: Alt+Home shows its index (the topic
# INDEX), then the key CLOSE closes it, and the dialog is still there, with
# the keyboard back. Nothing is clicked. Screens go to SHOT-*.png.
help_in_dialog() {
  local dialog=$1 title=$2 topic=$3 index=$4 close=$5 shot=$6 help before
  display_focus "$dialog"
  before=$(display_windows)
  xdotool key F1
  help=$(display_new_box "$before" "$title" 20)
  help_expect_topic "$help" "$topic" "$shot-topic.png"
  help_above "$help" "$dialog" || fail "the help viewer $help is not above the dialog $dialog: $(help_stacking | tr '\n' ' ')"
  xdotool key alt+Home
  help_expect_topic "$help" "$index" "$shot-index.png"
  display_close "$help" "$dialog" "$close"
  display_hidden "$dialog" && fail "the dialog closed with the help viewer"
  display_shot "$shot-after.png"
}

# help_close_by_button OWNER TITLE LANGUAGE: F1 in the window OWNER, which
# has the keyboard, opens the help viewer called TITLE; a click on its last
# button, "Schließen" (Deutsch) or "Close" (English), closes it, and OWNER
# has the keyboard back.
help_close_by_button() {
  local owner=$1 help x before
  case $3 in
    Deutsch) x=222 ;;
    English) x=190 ;;
    *) fail "no such language: $3" ;;
  esac
  display_focus "$owner"
  before=$(display_windows)
  xdotool key F1
  help=$(display_new_box "$before" "$2" 20)
  display_click "$help" "$x" 12
  display_closed "$help" "$owner"
}

# help_window_manager [wm]: with "wm", openbox runs on the test's display
# (wm.sh); else there is no window manager.
help_window_manager() {
  [ "${1:-}" = wm ] || return 0
  source "$(dirname "$DISPLAY_TEST_LIB")/wm.sh"
  display_start_wm
}
