#!/usr/bin/env bash
# check_tree.sh BUILD: stages an install of BUILD into a temporary prefix and
# checks it: every file inside the prefix, the programs with their libraries,
# desktop entries and icons and nothing else, valid desktop entries naming
# the programs under that prefix.
source "$(dirname "$0")/lib.sh"
build=$1
root=$INSTALL_TEST_DIR/root
prefix=/opt/pictures

step "DESTDIR=... cmake --install $build --prefix $prefix"
stage_install "$build" "$root" "$prefix"
outside=$(find "$root" -mindepth 1 -not -path "$root/opt" -not -path "$root$prefix" -not -path "$root$prefix/*")
[ -z "$outside" ] || fail "outside the prefix: $outside"
(cd "$root$prefix" && find . -type f -o -type l | sort)
check_tree "$root$prefix"
for prog in "${programs[@]}"; do
  grep -qx "Exec=$prefix/bin/$prog --desktop-start %F" "$root$prefix/share/applications/$prog.desktop" \
    || fail "$prog.desktop: $(grep '^Exec=' "$root$prefix/share/applications/$prog.desktop")"
  readelf -d "$root$prefix/bin/$prog" | grep -q 'R.*PATH.*\[\$ORIGIN/\.\.\]' || fail "$prog: run path"
done
readelf -d "$(find "$root$prefix" -name libwin32.so.1)" | grep -q 'SONAME.*\[libwin32\.so\.1\]' || fail "libwin32: no version"
echo "passed"
