#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Drovek
# need. Quick when everything is present: apt is only asked when a package
# is missing.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config ccache
  libgtest-dev libgmock-dev
  liblzo2-dev libsndfile1-dev libmikmod-dev libasound2-dev
  libsidplay2-dev libresid-builder-dev libsidutils-dev
  libglfw3-dev libgl1-mesa-dev libgl1-mesa-dri libglu1-mesa-dev
  libmariadb-dev libmariadb3
  mariadb-server
  libjpeg62-turbo-dev
  xvfb xauth x11-apps xdotool
  desktop-file-utils
  clang libclang-rt-dev
)

missing=()
for pkg in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$pkg")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
