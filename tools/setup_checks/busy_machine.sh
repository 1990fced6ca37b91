#!/usr/bin/env bash
# busy_machine.sh ROOT: tools/setup.sh on a fresh Debian 12 system whose
# package manager is busy, as on a first boot: inside ROOT (a clean root
# made by hand, e.g. `mmdebstrap --variant=minbase bookworm ROOT`), man-db
# waits for its triggers and another apt-get holds the package manager,
# first an update, then an install; setup must wait for each and then install
# everything it lists from the network. Run as root on a machine that
# reaches Debian's mirror; ROOT is changed (packages installed), nothing
# outside it. The ctest checks tools/setup_checks/package_lock.sh do the same
# in a package world of their own, without the network.
set -euo pipefail
root=$(cd "$1" && pwd)
top=$(cd "$(dirname "$0")/../.." && pwd)
[ "$(id -u)" -eq 0 ] || { echo "run as root"; exit 2; }
[ -x "$root/usr/bin/apt-get" ] || { echo "$root holds no Debian system"; exit 2; }
mkdir -p "$root/check"
cp "$top/tools/setup.sh" "$root/check/setup.sh"
cp /etc/resolv.conf "$root/etc/resolv.conf"

cat >"$root/check/run.sh" <<'EOF'
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive PATH=/usr/sbin:/usr/bin:/sbin:/bin LC_ALL=C.UTF-8
cd /check
fail() { echo "FAIL: $*"; for f in setup holder; do [ -f $f.log ] && { echo "--- $f:"; cat $f.log; }; done; exit 1; }
until_true() { # LIMIT WHAT COMMAND...
  local end=$((SECONDS + $1)) what=$2; shift 2
  until "$@"; do [ "$SECONDS" -lt "$end" ] || fail "$what did not happen within the limit"; sleep 0.1; done
}
lock_held() {
  local id
  id=$(stat -L -c '%Hd %Ld %i' "$1" 2>/dev/null | awk '{ printf "%02x:%02x:%s", $1, $2, $3 }')
  [ -n "$id" ] && awk -v id="$id" '$2 != "->" && $6 == id { found = 1 } END { exit !found }' /proc/locks
}
state() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null || true; }

echo "-- man-db, then a manual page installed without its triggers"
apt-get update -qq
apt-get install -y -qq --no-install-recommends man-db >/dev/null
(cd /tmp && apt-get download -qq hello)
dpkg --no-triggers -i /tmp/hello_*.deb >/dev/null
[ "$(state man-db)" = "install ok triggers-pending" ] || fail "man-db is \"$(state man-db)\""

for case in update install; do
  echo "-- another $case holds the package manager; setup waits"
  rm -f release; mkfifo release
  if [ "$case" = update ]; then
    lock=/var/lib/apt/lists/lock
    apt-get update -o "APT::Update::Pre-Invoke::=read -r go </check/release" >holder.log 2>&1 &
  else
    lock=/var/lib/dpkg/lock-frontend
    apt-get install -y --no-install-recommends -o "DPkg::Pre-Invoke::=read -r go </check/release" cowsay >holder.log 2>&1 &
  fi
  holder=$!
  until_true 120 "the holder's lock" lock_held "$lock"
  : >setup.log
  SETUP_WAIT=600 ./setup.sh >setup.log 2>&1 &
  setup=$!
  waiting() {
    kill -0 "$setup" 2>/dev/null || fail "setup ended while another $case held the package manager"
    grep -q "^Waiting for the package manager.*$lock is held by process $holder (apt-get)" setup.log
  }
  until_true 120 "setup's word that it waits" waiting
  grep -q '^Installing: .*man-db' setup.log && fail "setup takes man-db, whose triggers wait, for missing"
  echo go >release
  wait "$holder" || fail "the other $case failed once let go"
  status=0
  wait "$setup" || status=$?
  [ "$status" -eq 0 ] || fail "setup failed ($status) once the package manager was free"
  grep -qx "The package manager is free again" setup.log || fail "setup did not say it went on"
  sed 's/^/  setup: /' setup.log | grep -v '^  setup: \(Selecting\|Preparing\|Unpacking\|Setting up\|Processing\|(Reading\)' | head -20
  # All is installed now; one package less for the next case.
  [ "$case" = update ] && apt-get remove -y -qq xdotool >/dev/null

done
missing=$(for p in $(./setup.sh --list); do case $(state "$p") in *" installed") ;; *) echo "$p" ;; esac; done)
[ -z "$missing" ] || fail "not installed: $missing"
[ "$(state man-db)" = "install ok installed" ] || fail "man-db is \"$(state man-db)\" in the end"
echo "passed: setup waited for another update and another install, and installed all it lists"
EOF

unshare -m --propagation private bash -c "
  mount -t proc proc '$root/proc'
  mount --rbind /dev '$root/dev'
  mount -t sysfs sys '$root/sys'
  mount -t tmpfs tmpfs '$root/run'
  chroot '$root' /usr/bin/env -i HOME=/root TERM=dumb bash /check/run.sh
"
