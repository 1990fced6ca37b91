# Limnery's editor on a real display, by real keys: a UTF-16 text after its
# mark (little- and big-endian), opened from the command line, takes a
# letter typed at its start and is saved with the menu's keys, "&speichern"
# and then "speichern &unter...": both files hold the text in its own code,
# byte for byte. A text with a NUL opens read-only with a word, takes no
# key, and "speichern unter" writes it as it was read.
# Run by tools/display/run.sh: editor_codes_display.sh LIMNERY
source "$DISPLAY_TEST_LIB"
limnery=$1
source "$(dirname "$0")/limnery_display_start.sh"

# in_code CODE TEXT: TEXT (printf's escapes) in CODE after its byte-order mark.
in_code() { printf '\xEF\xBB\xBF'"$2" | iconv -f UTF-8 -t "$1"; }

# open_text FILE: Limnery started on FILE; sets main.
open_text() {
  display_start "$limnery" "$1"
  main=$(display_window "^Limnery")
  display_geometry "$main"
}

# into_text SHOT: once the editor's window shows, a click into its text
# (below its caption and any strip), so that the keys go to it; waits until
# the main window has them. Sets the place of the caption (cx, cy, cw, ch).
into_text() {
  limnery_child "$1"
  limnery_caption "$1"
  xdotool mousemove $((cx + 150)) $((cy + ch + 50)) click 1
  display_focus "$main"
}

# save_as FILE: &Datei > speichern &unter..., FILE typed over the name.
save_as() {
  limnery_file_dialog u "^Speichern unter$"
  xdotool key ctrl+a
  xdotool type --delay 10 "$1"
  limnery_accept "$dialog"
}

text='Erste Zeile\r\nzwei: äöü € \xF0\x9F\x8C\xB3\r\ndritte Zeile\n'
for code in UTF-16LE UTF-16BE; do
  step "a $code text: a letter typed, &speichern"
  file=$home/pics/text-$code.txt
  in_code "$code" "$text" > "$file"
  in_code "$code" "X$text" > "$home/want-$code.txt"
  open_text "$file"
  into_text "$shots/editor-$code.png"
  xdotool key ctrl+Home
  xdotool type --delay 20 X
  limnery_menu d
  xdotool key s
  display_gone "$popup"
  display_until 30 "the $code text saved with the letter" cmp -s "$file" "$home/want-$code.txt"
  display_shot "$shots/editor-$code-saved.png"

  step "the $code text, speichern &unter..."
  save_as "$home/pics/kopie-$code.txt"
  display_until 30 "the $code copy" cmp -s "$home/pics/kopie-$code.txt" "$home/want-$code.txt"
  cmp "$file" "$home/want-$code.txt" || fail "the $code text changed after speichern unter"
  display_alive
  limnery_quit
done

step "a text with a NUL, ö&ffnen...: read-only, with a word"
file=$home/pics/null.txt
printf 'Erste Zeile\r\nzw\0ei\r\ndritte Zeile\r\n' > "$file"
cp "$file" "$home/want-null.txt"
limnery_start
# The word comes as the open dialog closes, so the keyboard goes to it, not
# back to the main window.
limnery_file_dialog f "^(Open|Öffnen)$"
limnery_type "$dialog" "$file"
limnery_answer "the word about the text" "$shots/editor-null-word.png" Return
display_gone "$box"
into_text "$shots/editor-null.png"
# The text below the strip, as it shows before the keys.
region="300x60+$cx+$((cy + ch + 30))"
display_settles 30 "the text" "$shots/editor-null.png" "$region"
first=$(display_sum "$shots/editor-null.png" "$region")
xdotool key ctrl+Home
xdotool type --delay 20 X
xdotool key Return Delete BackSpace

step "the text with a NUL, speichern &unter..."
save_as "$home/pics/kopie-null.txt"
display_until 30 "the copy of the text with a NUL" cmp -s "$home/pics/kopie-null.txt" "$home/want-null.txt"
cmp "$file" "$home/want-null.txt" || fail "the text with a NUL changed"
display_settles 30 "the text" "$shots/editor-null-saved.png" "$region"
[ "$(display_sum "$shots/editor-null-saved.png" "$region")" = "$first" ] || fail "the read-only text took a key"
display_alive
limnery_quit
