#!/usr/bin/env bash
# Installs what the build and the tests need, only when something is missing.
set -euo pipefail
packages=(
  build-essential cmake pkg-config ninja-build mold
  qt6-base-dev libjpeg62-turbo-dev libbz2-dev libgif-dev libgtest-dev
  fonts-dejavu-core fonts-dejavu-extra fonts-liberation fonts-liberation2
  qt6-translations-l10n
  netpbm giflib-tools libtiff-tools imagemagick
  xvfb xauth xdotool openbox
  desktop-file-utils libglib2.0-bin xdg-utils
  dpkg-dev lintian
  file
  x11-utils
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
