#!/usr/bin/env bash
# Installs every package the build, the program and the tests need, from Debian's archive.
set -euo pipefail
packages=(
  g++ cmake ninja-build make pkg-config git
  libirrlicht-dev libx11-dev zlib1g-dev libfreetype-dev libgps-dev libssl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  librsvg2-bin fonts-liberation2 fonts-dejavu-core
  xvfb xauth libgl1-mesa-dri xdotool python3
  gpsd gpsd-clients socat iproute2 lighttpd
  clang-14 libclang-rt-14-dev llvm-14 lld clang-format-14 linux-perf
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
