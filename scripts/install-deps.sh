#!/usr/bin/env bash
# Installs the Debian packages the project needs, when any is missing.
#   install-deps.sh build   what building and running the program needs
#   install-deps.sh test    that, plus what the tests need (Xvfb, openbox,
#                           xdotool, clang for the fuzzers, ...)
set -euo pipefail

build_packages=(
  build-essential cmake pkg-config
  libgtest-dev libbenchmark-dev
  libx11-dev libx11-xcb-dev libxcb1-dev libxcb-shape0-dev libxext-dev
  libfltk1.3-dev libsdl2-dev libfontconfig-dev
  xdg-utils
  fonts-liberation  # Liberation Sans: Arial's metrics for the information box
)
test_packages=(
  xvfb openbox xdotool x11-utils x11-apps imagemagick
  clang libclang-rt-14-dev
  procps
  locales  # the sources the locale test compiles it_IT.UTF-8 from
)

packages=("${build_packages[@]}")
if [ "${1:-build}" = test ]; then
  packages+=("${test_packages[@]}")
fi

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "Run as root or install sudo to install: ${missing[*]}" >&2; exit 1; }
  sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
# Another apt-get (a second build, an unattended upgrade) may hold the lock:
# wait for it instead of failing.
lock_wait=(-o DPkg::Lock::Timeout=900)
$sudo apt-get "${lock_wait[@]}" update -qq
$sudo apt-get "${lock_wait[@]}" install -y -qq --no-install-recommends "${missing[@]}"
