#!/usr/bin/env bash
# Installs, with apt-get, every Debian package the build, the tests, the game and the
# measuring scripts (bench/*.sh, scripts/soak.sh: bc, time) need.
# Does nothing when all of them are present already.
set -euo pipefail
packages=(
  build-essential cmake ninja-build ccache pkg-config clang libclang-rt-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libsdl2-dev libgl-dev libegl-dev libgl1-mesa-dri
  libfluidsynth-dev timgm6mb-soundfont
  libvorbis-dev libogg-dev
  libfreetype-dev libfontconfig-dev fonts-ipafont-gothic fonts-misaki
  libpng-dev nlohmann-json3-dev
  bc time
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
