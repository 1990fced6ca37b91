#!/usr/bin/env bash
# Installs what the build and the tests need, only when something is missing.
# Every program a test or a script calls comes from one of these packages.
set -euo pipefail
packages=(
  build-essential cmake pkg-config ninja-build mold
  qt6-base-dev libjpeg62-turbo-dev libbz2-dev libgif-dev libgtest-dev
  fonts-dejavu-core fonts-dejavu-extra fonts-liberation fonts-liberation2
  qt6-translations-l10n
  # Reference decoders and encoders: pnm tools, gif tools, tiffinfo and
  # tiffcp, convert and import (screenshots); bzip2.
  netpbm giflib-tools libtiff-tools imagemagick bzip2
  # The display tests: the X server, its authority, xdotool, xprop and
  # xmessage (x11-utils), gio, the desktop's launcher (libglib2.0-bin), a
  # window manager (openbox) and xdg-mime (xdg-utils).
  xvfb xauth xdotool x11-utils libglib2.0-bin openbox xdg-utils
  # The install checks: desktop-file-validate, dpkg-deb, lintian, file, man
  # and git (the checkout must stay as it was).
  desktop-file-utils dpkg-dev lintian file man-db git
  # Printing: cupsd, lpadmin, its filters, pdftocairo.
  cups cups-filters poppler-utils
)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
