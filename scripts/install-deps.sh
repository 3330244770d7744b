#!/usr/bin/env bash
# Installs every Debian package Lumenta needs to build, run and test.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
export DEBIAN_FRONTEND=noninteractive
PACKAGES=(
  build-essential cmake ninja-build pkg-config ccache mold
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libqt6sql6-psql
  libqt6charts6-dev libqt6opengl6-dev libgl-dev
  libsqlite3-dev libpq-dev libx11-dev
  postgresql postgresql-client
  fonts-noto-cjk
  python3 python3-openpyxl python3-xlrd
  curl clang libclang-rt-14-dev libcurl4-openssl-dev
  xvfb
  qt6-translations-l10n poppler-utils imagemagick
  libexiv2-dev libjpeg-turbo-progs
)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
