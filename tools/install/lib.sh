# Helpers of the install and package checks: a scratch folder removed at the
# end, and the rules every installed tree keeps.
# Within a display test (tools/display/lib.sh sourced first) its folder and
# helpers serve.
set -euo pipefail
if [ -n "${DISPLAY_TEST_DIR:-}" ]; then
  INSTALL_TEST_DIR=$DISPLAY_TEST_DIR
else
  INSTALL_TEST_DIR=$(mktemp -d)
  trap 'rm -rf "$INSTALL_TEST_DIR"' EXIT
  fail() { echo "FAIL: $*" >&2; exit 1; }
  step() { echo "-- $*"; }
fi

programs=(limnery tskrd32 quillet)
suite=picture-suite
command_line_check=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../platform/win32/tests/core" && pwd)/command_line.sh

# stage_install BUILD ROOT PREFIX: DESTDIR install of BUILD under ROOT.
stage_install() {
  DESTDIR=$2 cmake --install "$1" --prefix "$3" > "$INSTALL_TEST_DIR/install.log" 2>&1 \
    || { cat "$INSTALL_TEST_DIR/install.log"; fail "the install failed"; }
}

# check_tree TREE: TREE (a prefix's contents) holds the programs with their
# help files, the suite's libraries, desktop entries and icons, and nothing else.
check_tree() {
  local tree=$1 f rel n=0 want=0 prog
  local allowed="^(bin/(limnery|tskrd32|quillet)"
  allowed+="|lib/([^/]+/)?$suite/(limnery/limnery|tskrd32/tskrd32|quillet/quillet)"
  allowed+="|lib/([^/]+/)?$suite/(limnery/Limnery\.html|tskrd32/teskard\.html|quillet/Quillet\.htm)"
  allowed+="|lib/([^/]+/)?$suite/lib(win32|owl|vcl|nviewlib|ostrel|farben|dialoge)\.so\.1(\.[0-9]+\.[0-9]+)?"
  allowed+="|share/applications/(limnery|tskrd32|quillet)\.desktop"
  allowed+="|share/icons/hicolor/(16x16|22x22|24x24|32x32|48x48|64x64|128x128|256x256)/apps/(limnery|tskrd32|quillet)\.png"
  allowed+="|share/man/man1/(limnery|tskrd32|quillet)\.1\.gz"
  allowed+="|share/doc/$suite/(copyright|changelog\.gz))$"
  while IFS= read -r f; do
    rel=${f#"$tree"/}
    [[ $rel =~ $allowed ]] || fail "unexpected file: $rel"
    n=$((n + 1))
  done < <(find "$tree" -type f -o -type l)
  want=$((3 + 3 + 3 + 7 * 2 + 3 + 3 * 8 + 3 + 2))
  [ "$n" -eq "$want" ] || fail "$n files installed, want $want"
  for prog in "${programs[@]}"; do
    [ -L "$tree/bin/$prog" ] || fail "bin/$prog is no link"
    [ -x "$tree/bin/$prog" ] || fail "bin/$prog does not reach the program"
    # Found through the run path: every library of the suite inside the tree.
    local libs
    libs=$(ldd "$(readlink -f "$tree/bin/$prog")")
    if grep -q 'not found' <<< "$libs"; then fail "$prog: $(grep 'not found' <<< "$libs")"; fi
    grep -q 'libwin32\.so\.1 =>' <<< "$libs" || fail "$prog does not load libwin32"
    while IFS= read -r line; do
      [[ $line == *"=> $(realpath "$tree")/"* ]] || fail "$prog loads a library of the suite from elsewhere: $line"
    done < <(grep -E 'lib(win32|owl|vcl|nviewlib|ostrel|farben|dialoge)\.so' <<< "$libs")
    file -L "$tree/share/icons/hicolor/48x48/apps/$prog.png" | grep -q 'PNG image data, 48 x 48' \
      || fail "$prog.png at 48 x 48: $(file -L "$tree/share/icons/hicolor/48x48/apps/$prog.png")"
    # The help beside the program, in the program's own language.
    local help title
    help=$(find "$tree" -path "*/$suite/$prog/*.htm*")
    case $prog in
      limnery) title="Limnery Hilfe" ;;
      tskrd32) title="Tessary Help" ;;
      quillet) title="Quillet Hilfe" ;;
    esac
    [ -n "$help" ] && [ "$(readlink -f "$(dirname "$help")")" = "$(dirname "$(readlink -f "$tree/bin/$prog")")" ] \
      || fail "$prog: no help beside the program"
    grep -q "<title>$title</title>" "$help" || fail "$help: not titled $title"
    grep -qx "Icon=$prog" "$tree/share/applications/$prog.desktop" || fail "$prog.desktop: no Icon=$prog"
    grep -qx "StartupWMClass=$prog" "$tree/share/applications/$prog.desktop" || fail "$prog.desktop: no StartupWMClass"
    desktop-file-validate "$tree/share/applications/$prog.desktop" || fail "$prog.desktop is not valid"
    # man finds its page in the tree, and the page says what --help says;
    # --help and --version of the installed program make no folder of its own.
    local page
    page=$(MANPATH="$tree/share/man" man -w "$prog" 2>&1) || fail "man -w $prog: $page"
    [ "$page" = "$tree/share/man/man1/$prog.1.gz" ] || fail "man finds $page for $prog"
    "$command_line_check" "$tree/bin/$prog" - "$page" > /dev/null \
      || fail "$prog --help and --version"
  done
  gzip -t "$tree/share/doc/$suite/changelog.gz" || fail "changelog.gz is not packed"
}

# exec_line TREE PREFIX PROGRAM: the program's desktop entry's Exec line,
# without its field codes, with PREFIX turned into TREE.
exec_line() {
  local line
  line=$(grep '^Exec=' "$1/share/applications/$3.desktop" | head -1)
  line=${line#Exec=}
  line=${line// %F/}
  echo "${line/#$2/$1}"
}
