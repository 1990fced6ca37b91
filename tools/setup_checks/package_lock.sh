#!/usr/bin/env bash
# package_lock.sh CASE: tools/setup.sh while a real apt-get of another
# install or update holds the package manager, with a package whose triggers
# are still pending. apt and dpkg keep their state, locks, lists and unpacked
# files in a world of the test's own (APT_CONFIG, DPKG_ADMINDIR, dpkg's
# --instdir); its packages are made here and come from a folder, so neither
# the machine's own packages nor the network are touched.
#   installed: every package is there, man-db with its triggers pending, and
#              another install holds the locks: setup neither installs nor
#              waits.
#   install:   xdotool is missing and another install holds dpkg's locks:
#              setup says that it waits, and once that install is done it
#              installs xdotool and nothing else.
#   update:    the same while another update holds the package lists.
set -euo pipefail
case=$1
top=$(cd "$(dirname "$0")/../.." && pwd)
export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
export LC_ALL=C.UTF-8

w=$(mktemp -d "${TMPDIR:-/tmp}/package-lock.XXXXXX")
holder=""
cleanup() {
  # A holder still waiting is let go, so that it ends and frees its locks.
  [ -p "$w/release" ] && { exec 4<>"$w/release"; echo go >&4; exec 4>&-; }
  [ -n "$holder" ] && wait "$holder" 2>/dev/null || true
  [ -n "${setup:-}" ] && { kill "$setup" 2>/dev/null; wait "$setup" 2>/dev/null; } || true
  rm -rf "$w"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  for log in setup holder; do
    [ -f "$w/$log.log" ] && { echo "--- $log:"; cat "$w/$log.log"; }
  done
  exit 1
}
# until_true LIMIT WHAT COMMAND...: waits up to LIMIT seconds for COMMAND to succeed.
until_true() {
  local limit=$1 what=$2 end
  shift 2
  end=$((SECONDS + limit))
  until "$@"; do
    [ "$SECONDS" -lt "$end" ] || fail "$what did not happen within $limit s"
    sleep 0.05 # between two looks
  done
}

# The world: dpkg's database, the unpacked files, apt's lists, cache and
# configuration, all below $w.
mkdir -p "$w"/{admin/updates,admin/info,admin/triggers,root,state/lists/partial,cache/archives/partial,log,repo,make}
mkdir -p "$w"/etc/{apt.conf.d,preferences.d,sources.list.d}
: >"$w/admin/status"
: >"$w/admin/available"
: >"$w/etc/apt.conf"
dpkg_options=(--admindir="$w/admin" --instdir="$w/root" --force-script-chrootless --log="$w/log/dpkg.log")
[ "$(id -u)" -eq 0 ] || dpkg_options+=(--force-not-root)
{
  echo "Dir::Etc \"$w/etc/\";"
  echo "Dir::State \"$w/state/\";"
  echo "Dir::State::status \"$w/admin/status\";"
  echo "Dir::Cache \"$w/cache/\";"
  echo "Dir::Log \"$w/log/\";"
  echo "APT::Sandbox::User \"$(id -un)\";"
  echo "DPkg::Options {"
  printf '  "%s";\n' "${dpkg_options[@]}"
  echo "};"
} >"$w/apt.conf"
echo "deb [trusted=yes] file:$w/repo ./" >"$w/etc/sources.list"
export APT_CONFIG=$w/apt.conf DPKG_ADMINDIR=$w/admin
# Nothing runs unless apt and dpkg both see the test's world only.
eval "$(apt-config shell status Dir::State::status/f lists Dir::State::lists/d archives Dir::Cache::archives/d)"
for dir in "$status" "$lists" "$archives"; do
  [[ $dir == "$w"/* ]] || fail "apt would use $dir, outside the test's world"
done
# Without root, setup's sudo is the test user's own: the world is its own.
if [ "$(id -u)" -ne 0 ]; then
  mkdir "$w/bin"
  printf '#!/bin/sh\nexec "$@"\n' >"$w/bin/sudo"
  chmod +x "$w/bin/sudo"
  PATH=$w/bin:$PATH
fi

# package NAME [SCRIPT BODY] [TRIGGERS]: a package of the world, with a
# postinst running SCRIPT BODY, a triggers file and a manual page of its own.
package() {
  local name=$1 script=${2:-} triggers=${3:-} dir=$w/make/$1
  mkdir -p "$dir/DEBIAN" "$dir/usr/share/man/man1" "$dir/usr/share/doc/$name"
  echo "$name" >"$dir/usr/share/doc/$name/stand-in"
  printf 'Package: %s\nVersion: 1.0\nArchitecture: all\nMaintainer: Test <test@example.org>\nDescription: stands in for %s\n' \
    "$name" "$name" >"$dir/DEBIAN/control"
  [ -n "$script" ] && printf '#!/bin/sh\n%s\n' "$script" >"$dir/DEBIAN/postinst" && chmod 755 "$dir/DEBIAN/postinst"
  [ -n "$triggers" ] && echo "$triggers" >"$dir/DEBIAN/triggers"
  [ "$name" = man-db ] || echo ".TH $name 1" | gzip -9n >"$dir/usr/share/man/man1/$name.1.gz"
  dpkg-deb --root-owner-group -b "$dir" "$w/repo/$name.deb" >/dev/null
}
mkfifo "$w/release"
package man-db "[ \"\$1\" = triggered ] && echo \"\$2\" >>$w/man-db.triggered; exit 0" "interest-noawait /usr/share/man"
package xdotool
package manual
package holder "echo 'holder holds the package manager'; read -r go <$w/release"
(cd "$w/repo" && dpkg-scanpackages . >Packages 2>/dev/null)

# Every other package setup wants stands in the database as installed.
wanted=$("$top/tools/setup.sh" --list)
for p in $wanted; do
  case $p in man-db | xdotool) continue ;; esac
  printf 'Package: %s\nStatus: install ok installed\nPriority: optional\nSection: misc\nMaintainer: Test <test@example.org>\nArchitecture: all\nVersion: 1.0\nDescription: stands in for %s\n\n' \
    "$p" "$p" >>"$w/admin/status"
  : >"$w/admin/info/$p.list"
done
grep -qx man-db <<<"$wanted" && grep -qx xdotool <<<"$wanted" || fail "setup no longer wants man-db and xdotool"
dpkg "${dpkg_options[@]}" -i "$w/repo/man-db.deb" >"$w/log/world.log" 2>&1 || fail "man-db: $(cat "$w/log/world.log")"
[ "$case" = installed ] && { dpkg "${dpkg_options[@]}" -i "$w/repo/xdotool.deb" >>"$w/log/world.log" 2>&1 || fail "xdotool"; }
# A manual page installed without running triggers leaves man-db's pending.
dpkg "${dpkg_options[@]}" --no-triggers -i "$w/repo/manual.deb" >>"$w/log/world.log" 2>&1 || fail "manual"
apt-get update -qq >>"$w/log/world.log" 2>&1 || fail "apt-get update: $(cat "$w/log/world.log")"
state() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null || true; }
[ "$(state man-db)" = "install ok triggers-pending" ] || fail "man-db is \"$(state man-db)\", not waiting for its triggers"

# The holder: another apt-get, stopped while it holds its locks.
lock_held() { # FILE: another process holds FILE's lock, as the kernel lists it.
  local id
  id=$(stat -L -c '%Hd %Ld %i' "$1" 2>/dev/null | awk '{ printf "%02x:%02x:%s", $1, $2, $3 }')
  [ -n "$id" ] && awk -v id="$id" '$2 != "->" && $6 == id { found = 1 } END { exit !found }' /proc/locks
}
case $case in
  installed | install)
    lock=$w/admin/lock-frontend
    apt-get install -y holder >"$w/holder.log" 2>&1 &
    holder=$!
    until_true 60 "the other install's stop" grep -q 'holder holds the package manager' "$w/holder.log"
    ;;
  update)
    lock=${lists%/}/lock
    apt-get update -o "APT::Update::Pre-Invoke::=read -r go <$w/release" >"$w/holder.log" 2>&1 &
    holder=$!
    ;;
  *) fail "no case $case" ;;
esac
until_true 60 "the lock $lock" lock_held "$lock"
[ "$(state man-db)" = "install ok triggers-pending" ] || fail "man-db is \"$(state man-db)\" while the holder holds the lock"

release() {
  echo go >"$w/release"
  wait "$holder" || fail "the other apt-get failed once let go"
  holder=""
}
case $case in
  installed)
    # SETUP_WAIT=0: any wait for the package manager fails at once.
    SETUP_WAIT=0 "$top/tools/setup.sh" >"$w/setup.log" 2>&1 || fail "setup failed while nothing was missing"
    [ -s "$w/setup.log" ] && fail "setup did something while nothing was missing"
    lock_held "$lock" || fail "the holder let go of its lock before the end"
    release
    ;;
  install | update)
    : >"$w/setup.log"
    SETUP_WAIT=240 "$top/tools/setup.sh" >"$w/setup.log" 2>&1 &
    setup=$!
    waiting() {
      kill -0 "$setup" 2>/dev/null || fail "setup ended while another $case held the package manager"
      grep -q "^Waiting for the package manager.*$lock is held by process $holder (apt-get)" "$w/setup.log"
    }
    until_true 60 "setup's word that it waits" waiting
    grep -qx "Installing: xdotool" "$w/setup.log" || fail "setup did not install exactly the missing package"
    lock_held "$lock" || fail "the holder let go of its lock before the end"
    release
    status=0
    wait "$setup" || status=$?
    setup=""
    [ "$status" -eq 0 ] || fail "setup failed ($status) once the package manager was free"
    grep -qx "The package manager is free again" "$w/setup.log" || fail "setup did not say it went on"
    [ "$(state xdotool)" = "install ok installed" ] || fail "xdotool is \"$(state xdotool)\" after setup"
    grep -q ' install xdotool:all ' "$w/log/dpkg.log" || fail "setup's install is not in dpkg's log"
    grep -E ' install (man-db|manual):' "$w/log/dpkg.log" | grep -vq ' <none> ' \
      && fail "setup installed a package again that was there"
    ;;
esac
[ "$(state man-db)" = "install ok installed" ] || fail "man-db's triggers did not run in the end ($(state man-db))"
echo "passed: $case"
sed 's/^/  setup: /' "$w/setup.log"
