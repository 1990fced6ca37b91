#!/usr/bin/env bash
# Quillet's send-to entry never makes it a picture's opener: after Quillet
# has written it (fresh, or over an entry of an earlier version that named
# picture types, with a type cache that named it), and with the type cache
# that update-desktop-database makes, the desktop's tools (gio,
# xdg-mime) still give the picture viewer the user had, and "gio open" of a
# photo starts no Quillet when there is no other viewer.
# desktop_default.sh QUILLET; run by ctest through tools/test_env.sh.
set -euo pipefail
quillet=$1
for tool in gio xdg-mime update-desktop-database desktop-file-validate; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
fail() { echo "FAIL: $*" >&2; exit 1; }

apps=$XDG_DATA_HOME/applications
entry=$apps/quillet-sendto.desktop
export QT_QPA_PLATFORM=offscreen QUILLET_INSTANCE=desktop-default-$$ VCL_TEST_PROMPTS=$HOME/prompts
unset XDG_CURRENT_DESKTOP
# The system's folder of programs: one picture viewer, with its type cache.
system=$HOME/system
mkdir -p "$system/applications" "$HOME/in" "$HOME/pics"
# The types of files without any program for them.
mkdir -p "$HOME/types-only"
ln -s /usr/share/mime "$HOME/types-only/mime"
printf '[Desktop Entry]\nType=Application\nName=Viewer\nExec=/bin/true %%f\nMimeType=image/jpeg;image/gif;image/bmp;\n' \
  > "$system/applications/viewer.desktop"
update-desktop-database "$system/applications"
export XDG_DATA_DIRS=$system
# A tiny JPEG without outside tools: Quillet's batch wants a picture to end.
printf '\xff\xd8\xff\xe0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00\xff\xdb\x00C\x00' > "$HOME/in/a.jpg"
for i in $(seq 64); do printf '\x01'; done >> "$HOME/in/a.jpg"
printf '\xff\xc0\x00\x0b\x08\x00\x01\x00\x01\x01\x01\x11\x00\xff\xc4\x00\x14\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\xff\xc4\x00\x14\x10\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\xff\xda\x00\x08\x01\x01\x00\x00\x3f\x00\xd2\xcf\x20\xff\xd9' >> "$HOME/in/a.jpg"
cp "$HOME/in/a.jpg" "$HOME/pics/foto.jpg"

# Each case: its name and how the applications folder looks before Quillet starts.
prepare() {
  rm -rf "$apps"
  case $1 in
    fresh) ;;
    earlier-version)
      mkdir -p "$apps"
      printf '[Desktop Entry]\nType=Application\nName=Quillet\nNoDisplay=true\nExec=%s %%F\nMimeType=image/jpeg;image/gif;image/bmp;\n' \
        "$(readlink -f "$quillet")" > "$entry"
      update-desktop-database "$apps"
      grep -q 'image/jpeg=quillet-sendto.desktop' "$apps/mimeinfo.cache" || fail "the earlier entry is not in the cache"
      ;;
  esac
}

for case in fresh earlier-version; do
  echo "-- $case"
  prepare "$case"
  status=0
  "$quillet" "$HOME/in/a.jpg" || status=$?
  [ "$status" -eq 0 ] || fail "$case: Quillet ended with status $status"
  [ -f "$entry" ] || fail "$case: no entry written"
  desktop-file-validate "$entry" || fail "$case: the entry is not valid"
  ! grep -q '^NoDisplay=true' "$entry" || fail "$case: the entry is hidden from \"open with\""
  # Any update-desktop-database on the folder makes its type cache.
  update-desktop-database "$apps"
  [ -f "$apps/mimeinfo.cache" ] || fail "$case: no type cache"
  for type in image/jpeg image/gif image/bmp; do
    default=$(gio mime "$type" | sed -n 1p)
    echo "$type: $default / $(xdg-mime query default "$type")"
    [[ $default == *'viewer.desktop'* ]] || fail "$case: gio gives $type to: $default"
    [ "$(xdg-mime query default "$type")" = viewer.desktop ] || fail "$case: xdg-mime gives $type to: $(xdg-mime query default "$type")"
  done
  # No other viewer: nothing opens the photo, and Quillet is not started for it.
  status=0
  out=$(XDG_DATA_DIRS=$HOME/types-only gio open "$HOME/pics/foto.jpg" 2>&1) || status=$?
  echo "gio open: $out (status $status)"
  [ "$status" -ne 0 ] || fail "$case: gio open found a program for the photo"
  [[ $out == *image/jpeg* ]] || fail "$case: gio open did not see a photo: $out"
  out=$(XDG_DATA_DIRS=$HOME/types-only gio mime image/jpeg 2>&1)
  [[ $out == *'No default'* ]] || fail "$case: without a viewer image/jpeg still opens with: $out"
done
echo "passed"
