#!/usr/bin/env bash
# check_package.sh BUILD: makes the Debian package of BUILD (tools/package.sh),
# checks its contents and dependencies, unpacks it into a temporary root and
# runs the unpacked Quillet's batch on one picture.
source "$(dirname "$0")/lib.sh"
build=$1
root=$INSTALL_TEST_DIR/root
work=$INSTALL_TEST_DIR/work

step "tools/package.sh"
deb=$("$(dirname "$0")/../package.sh" "$build")
dpkg-deb -c "$deb" | awk '{print $6, $7, $8}'
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for dep in libqt6widgets6 libjpeg62-turbo libbz2-1.0 libgif7 libc6 fonts-dejavu-extra fonts-liberation; do
  [[ $depends == *"$dep"* ]] || fail "the package does not depend on $dep"
done
[[ $(dpkg-deb -f "$deb" Recommends) == *qt6-translations-l10n* ]] || fail "the package does not recommend Qt's translations"
[[ $depends != *"$suite"* && $depends != *libwin32* ]] || fail "the package depends on its own libraries"

step "dpkg-deb -x"
dpkg-deb -x "$deb" "$root"
[ "$(ls "$root")" = usr ] || fail "the package holds more than /usr: $(ls "$root")"
check_tree "$root/usr"
before=$(cd "$root" && find . | sort)

step "the unpacked Quillet's batch on one picture"
mkdir -p "$work/config" "$work/data" "$work/run" "$work/home" "$work/pics"
chmod 700 "$work/run"
convert -size 400x300 gradient:navy-gold -quality 90 "$work/pics/a.jpg"
status=0
(cd "$work/home" && env HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" \
  XDG_RUNTIME_DIR="$work/run" QT_QPA_PLATFORM=offscreen VCL_TEST_PROMPTS="$work/boxes" \
  QUILLET_INSTANCE=package-check-$$ timeout 60 "$root/usr/bin/quillet" "$work/pics/a.jpg") || status=$?
[ "$status" -eq 0 ] || fail "quillet ended with $status"
out="$work/pics/a_(220x165).jpg"
[ -f "$out" ] || fail "no $out; messages: $(cat "$work/boxes" 2>/dev/null)"
[ "$(identify -format '%m %wx%h' "$out")" = "JPEG 220x165" ] || fail "$out: $(identify "$out")"
grep -q 'Vorgang abgeschlossen.*Es wurde 1 Datei Umgewandelt' "$work/boxes" || fail "no summary: $(cat "$work/boxes")"
# Its folder of its own, and nothing written into the unpacked tree.
[ -L "$work/data/quillet/quillet" ] || fail "no per-user folder with the program's link"
[ "$(cd "$root" && find . | sort)" = "$before" ] || fail "the unpacked tree changed"
echo "passed"
