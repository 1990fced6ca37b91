#!/usr/bin/env bash
# setup.sh [--list]: installs what the build and the tests need, only when
# something is missing; --list prints the packages, one a line.
# Every program a test or a script calls comes from one of these packages.
# When another install or update holds the package manager (automatic updates
# at first boot, say), it waits for it, up to SETUP_WAIT seconds (20 minutes).
set -euo pipefail
packages=(
  build-essential cmake pkg-config ninja-build mold
  qt6-base-dev libjpeg62-turbo-dev libbz2-dev libgif-dev libgtest-dev
  fonts-dejavu-core fonts-dejavu-extra fonts-liberation fonts-liberation2
  qt6-translations-l10n
  # Reference decoders and encoders: pnm tools, gif tools, tiffinfo and
  # tiffcp, convert and import (screenshots); bzip2.
  netpbm giflib-tools libtiff-tools imagemagick bzip2
  # The folder churn beside the gallery tree test.
  python3
  # The display tests: the X server, its authority, xdotool, xprop and
  # xmessage (x11-utils), gio, the desktop's launcher (libglib2.0-bin), a
  # window manager (openbox) and xdg-mime (xdg-utils).
  xvfb xauth xdotool x11-utils libglib2.0-bin openbox xdg-utils
  # The install checks: desktop-file-validate, dpkg-deb, lintian, file, man
  # and git (the checkout must stay as it was).
  desktop-file-utils dpkg-dev lintian file man-db git
  # Printing: cupsd, lpadmin, its filters, pdftocairo.
  cups cups-filters poppler-utils
  # A file system without unnamed files for the tests of killed saves (FUSE).
  bindfs
)
if [ "${1:-}" = --list ]; then
  printf '%s\n' "${packages[@]}"
  exit 0
fi

# A package counts as installed once it is unpacked and configured, also
# while the triggers it has or awaits still wait to run (as they do while
# another install is under way).
missing=()
declare -A have=()
while read -r name want flag state; do
  [ "$flag" = ok ] || continue
  case "$state" in installed | triggers-pending | triggers-awaited) have[${name%%:*}]=1 ;; esac
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null || true)
for p in "${packages[@]}"; do
  [ -n "${have[$p]:-}" ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO=sudo
wait_limit=${SETUP_WAIT:-1200}
deadline=$((SECONDS + wait_limit))

# The package manager's locks, where this machine's apt keeps them.
eval "$(apt-config shell admin Dir::State::status/f lists Dir::State::lists/d archives Dir::Cache::archives/d)"
locks=("$(dirname "$admin")/lock-frontend" "$(dirname "$admin")/lock" "${lists%/}/lock" "${archives%/}/lock")

# holder: "FILE is held by process PID (NAME)" for the first lock another
# process holds now, as the kernel lists it; nothing when none is held.
holder() {
  local file id pid
  for file in "${locks[@]}"; do
    [ -e "$file" ] || continue
    id=$(stat -L -c '%Hd %Ld %i' "$file" | awk '{ printf "%02x:%02x:%s", $1, $2, $3 }')
    pid=$(awk -v id="$id" '$2 != "->" && $6 == id { print $5; exit }' /proc/locks)
    if [ -n "$pid" ]; then
      echo "$file is held by process $pid ($(cat "/proc/$pid/comm" 2>/dev/null || echo gone))"
      return
    fi
  done
}

# wait_for_locks: returns once no other process holds a lock, saying first
# what it waits for; fails when SETUP_WAIT runs out.
wait_for_locks() {
  local held
  held=$(holder)
  [ -n "$held" ] || return 0
  echo "Waiting for the package manager, busy with another install or update ($held), up to $(((deadline - SECONDS + 59) / 60)) min"
  while [ -n "$held" ]; do
    if [ "$SECONDS" -ge "$deadline" ]; then
      echo "The package manager stayed busy for $((wait_limit / 60)) min ($held); run tools/setup.sh again once it is done" >&2
      return 1
    fi
    sleep 1 # the kernel tells nobody when a lock goes
    held=$(holder)
  done
  echo "The package manager is free again"
}

# apt_get ARGS...: apt-get once the package manager is free. dpkg's own locks
# are waited for by apt itself should another install take them first; a
# failure on a lock that another process took in between is tried again.
apt_get() {
  local status log
  log=$(mktemp)
  while :; do
    wait_for_locks || { rm -f "$log"; return 1; }
    status=0
    $SUDO env DEBIAN_FRONTEND=noninteractive \
      apt-get -o "DPkg::Lock::Timeout=$((deadline > SECONDS ? deadline - SECONDS : 0))" "$@" 2>&1 | tee "$log" \
      || status=${PIPESTATUS[0]}
    if [ "$status" -ne 0 ] && [ "$SECONDS" -lt "$deadline" ] \
      && { [ -n "$(holder)" ] || grep -q 'Could not get lock' "$log"; }; then
      sleep 1 # before the next try
      continue
    fi
    rm -f "$log"
    return "$status"
  done
}

apt_get update -qq
apt_get install -y -qq --no-install-recommends "${missing[@]}"
