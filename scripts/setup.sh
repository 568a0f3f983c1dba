#!/usr/bin/env bash
# Installs everything the build, the tests and a run need. Idempotent: when all
# packages are present it only checks and returns.
set -euo pipefail

PACKAGES=(
  g++-multilib cmake binutils
  libsdl2-dev:i386 libjpeg62-turbo-dev:i386 libpng-dev:i386 libzip-dev:i386
  libgtest-dev:i386 libbenchmark-dev:i386
  xvfb xdotool imagemagick x11-utils
  fonts-liberation2 libfreetype-dev libfreetype-dev:i386 pkg-config
  unzip
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
  NEED_UPDATE=1
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
elif [ -n "${NEED_UPDATE:-}" ]; then
  $SUDO apt-get update -qq
fi
echo "setup: all dependencies present"
