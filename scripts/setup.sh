#!/usr/bin/env bash
# Installs what the build and the tests need, builds into build/ and lays out build/run/.
# Safe to run again: installs only what is missing and rebuilds incrementally.
# Arguments name the targets to build (the run command builds only run_dir: the programs, the
# drive simulator and their data); without any, everything, tests included, is built.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

packages=(
  build-essential cmake ninja-build pkg-config ccache
  qtbase5-dev qtbase5-dev-tools libqt5serialport5-dev
  libqwt-qt5-dev libusb-1.0-0-dev libxlsxwriter-dev libminizip-dev libxml2-dev zlib1g-dev
  python3 python3-openpyxl poppler-utils
  # the hub benchmark's reference master straight on the line
  python3-pymodbus python3-serial python3-serial-asyncio
  xvfb xauth x11-utils xdotool imagemagick fonts-arphic-uming
  # clang and its sanitizer and fuzzer runtimes: only scripts/sanitize.sh fuzz uses them
  clang libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  if ! ls /var/lib/apt/lists/*_Packages* >/dev/null 2>&1 || ! $sudo apt-get install -y --no-install-recommends "${missing[@]}"; then
    $sudo apt-get update
    $sudo apt-get install -y --no-install-recommends "${missing[@]}"
  fi
fi

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" "${launcher[@]}"
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build build --parallel "$(nproc)" "${targets[@]}"
