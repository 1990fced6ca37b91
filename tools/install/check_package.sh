#!/usr/bin/env bash
# check_package.sh BUILD: makes the Debian package of BUILD (tools/package.sh),
# checks its contents and dependencies, its lintian report, maintainer scripts
# and changelog, unpacks it into a temporary root and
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

step "lintian"
# lintian leaves a cache of its own in the temporary folder: it is given the test's.
mkdir -p "$INSTALL_TEST_DIR/tmp"
lint() { TMPDIR=$INSTALL_TEST_DIR/tmp lintian "$@"; }
# Any error or warning fails; notes and the pedantic tags do not.
lint --fail-on error,warning --display-level '>=warning' "$deb" \
  || fail "lintian: $(lint --display-level '>=warning' "$deb" 2>&1 | tr '\n' ' ')"
# The private libraries need no ldconfig: no maintainer script calls it.
control=$INSTALL_TEST_DIR/control
dpkg-deb -e "$deb" "$control"
if grep -rl ldconfig "$control"; then fail "a maintainer script calls ldconfig"; fi
# The changelog's last entry is this version, signed by the maintainer.
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/$suite/changelog.gz | gunzip > "$INSTALL_TEST_DIR/changelog"
[ "$(dpkg-parsechangelog -l "$INSTALL_TEST_DIR/changelog" -S Version)" = "$(dpkg-deb -f "$deb" Version)" ] \
  || fail "the changelog's last entry is not version $(dpkg-deb -f "$deb" Version)"
[ "$(dpkg-parsechangelog -l "$INSTALL_TEST_DIR/changelog" -S Maintainer)" = "$(dpkg-deb -f "$deb" Maintainer)" ] \
  || fail "the changelog is not signed by $(dpkg-deb -f "$deb" Maintainer)"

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
