# The installed desktop entries and the desktop's choice of opener: with the
# suite installed into a prefix and a fresh home, GLib (gio mime) never names
# a Quillet entry for any picture type an entry of the suite names, nor for
# JPEG, GIF, BMP, ICO, WMF and EMF, before and after Quillet's first start
# (which writes its send-to entry); and "gio open" of each kind of picture
# starts no Quillet and writes no file beside the picture. On a real display,
# so that the program the desktop starts shows its window.
# Run by tools/display/run.sh: openers_display.sh BUILD
source "$DISPLAY_TEST_LIB"
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
build=$1
dir=$DISPLAY_TEST_DIR
prefix=$dir/prefix
for tool in gio update-desktop-database xprop convert; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done

step "install into $prefix"
stage_install "$build" "" "$prefix"
apps=$prefix/share/applications
# As the package's installation does.
update-desktop-database "$apps"

# A fresh home, and the system's folders: the install and the types of files.
mkdir -p "$dir/u/home" "$dir/u/config" "$dir/u/run" "$dir/u/start" "$dir/types-only" "$dir/pics" "$dir/batch"
chmod 700 "$dir/u/run"
export HOME=$dir/u/home XDG_CONFIG_HOME=$dir/u/config XDG_DATA_HOME=$dir/u/data XDG_RUNTIME_DIR=$dir/u/run
ln -s /usr/share/mime "$dir/types-only/mime"
export XDG_DATA_DIRS=$prefix/share:$dir/types-only
unset XDG_CURRENT_DESKTOP
cd "$dir/u/start"

# Every type an entry of the suite names, and the usual picture types.
types=$(sed -n 's/^MimeType=//p' "$apps"/*.desktop | tr ';' '\n')
types+=$'\nimage/jpeg\nimage/gif\nimage/bmp\nimage/vnd.microsoft.icon\nimage/x-icon\nimage/wmf\nimage/x-wmf\nimage/emf\nimage/x-emf'
types=$(grep -v '^$' <<< "$types" | sort -u)

# no_quillet_opener WHEN: gio names no Quillet entry for any of the types.
no_quillet_opener() {
  local type out
  for type in $types; do
    out=$(gio mime "$type" 2>&1) || true
    echo "   $type: $(sed -n 1p <<< "$out")"
    if grep -qi quillet <<< "$out"; then fail "$1: gio names Quillet for $type: $out"; fi
  done
}

step "gio mime with the installed entries"
no_quillet_opener "installed"

step "Quillet's first start writes its send-to entry, out of the menus"
convert -size 64x48 xc:orange "$dir/batch/a.jpg"
status=0
(cd "$dir/batch" && QT_QPA_PLATFORM=offscreen VCL_TEST_PROMPTS=$dir/prompts QUILLET_INSTANCE=openers-$$ \
  "$prefix/bin/quillet" "$dir/batch/a.jpg") || status=$?
[ "$status" -eq 0 ] || fail "Quillet ended with status $status"
sendto=$XDG_DATA_HOME/applications/quillet-sendto.desktop
[ -f "$sendto" ] || fail "no send-to entry"
grep -qx 'NoDisplay=true' "$sendto" || fail "the send-to entry shows in the menus beside the installed one: $(cat "$sendto")"
! grep -q '^MimeType=' "$sendto" || fail "the send-to entry names types: $(cat "$sendto")"
# A desktop that keeps the user's folder's type cache too.
update-desktop-database "$XDG_DATA_HOME/applications"
no_quillet_opener "after the first start"

step "gio open of each kind of picture"
for kind in jpg gif bmp ico pcx tif tga; do convert -size 48x32 xc:teal "$dir/pics/p.$kind"; done
# A placeable metafile: its key, a header and the end record.
printf '\xd7\xcd\xc6\x9a\x00\x00\x00\x00\x00\x00\x30\x00\x20\x00\xa0\x05\x00\x00\x00\x00\x00\x00' > "$dir/pics/p.wmf"
printf '\x01\x00\x09\x00\x00\x03\x0c\x00\x00\x00\x00\x00\x03\x00\x00\x00\x00\x00\x03\x00\x00\x00\x00\x00' >> "$dir/pics/p.wmf"
# An enhanced metafile: its header record and the end record.
{
  printf '\x01\x00\x00\x00\x6c\x00\x00\x00'
  printf '\x00\x00\x00\x00\x00\x00\x00\x00\x2f\x00\x00\x00\x1f\x00\x00\x00'
  printf '\x00\x00\x00\x00\x00\x00\x00\x00\x00\x05\x00\x00\x00\x05\x00\x00'
  printf ' EMF\x00\x00\x01\x00\x80\x00\x00\x00\x02\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00'
  printf '\x00\x04\x00\x00\x00\x03\x00\x00\x40\x01\x00\x00\xf0\x00\x00\x00'
  printf '\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00'
  printf '\x0e\x00\x00\x00\x14\x00\x00\x00\x00\x00\x00\x00\x10\x00\x00\x00\x14\x00\x00\x00'
} > "$dir/pics/p.emf"
pictures=$(ls "$dir/pics")
for kind in jpg gif bmp ico wmf emf pcx tif tga; do
  file=$dir/pics/p.$kind
  type=$(gio info -a standard::content-type "$file" | sed -n 's/.*standard::content-type: //p')
  before=$(display_windows)
  status=0
  # Into a file: the program started keeps gio's output open.
  gio open "$file" > "$dir/gio.out" 2>&1 || status=$?
  out=$(cat "$dir/gio.out")
  if [ "$status" -ne 0 ]; then
    # Nothing opens this type.
    echo "   $kind ($type): $out"
    [[ $out == *"$type"* ]] || fail "gio open $kind: $out"
  else
    # The program started for it shows a window: never Quillet's.
    win=$(display_new_window "$before" 30)
    class=$(xprop -id "$win" WM_CLASS | sed 's/.*= //')
    pid=$(xprop -id "$win" _NET_WM_PID | sed -n 's/.*= //p')
    echo "   $kind ($type): $class"
    [[ ${class,,} != *quillet* ]] || fail "gio open $kind started Quillet"
    [ -n "$pid" ] || fail "gio open $kind: the window $win names no process"
    # Ended from outside: the program is not the test's own child.
    kill "$pid"
    display_gone "$win" 30
  fi
  [ "$(ls "$dir/pics")" = "$pictures" ] || fail "gio open $kind wrote: $(ls "$dir/pics")"
done
echo "passed"
