#!/usr/bin/env bash
# Installs the Debian packages the project needs, when any is missing.
#   install-deps.sh build   what building and running the program needs
#   install-deps.sh test    that, plus what the tests need (Xvfb, openbox,
#                           xdotool, clang for the fuzzers, fc-cache, ...) and
#                           what the Windows build and its tests need
#   install-deps.sh windows what building the Windows programs needs
#   install-deps.sh bench   what building needs, plus what the benchmarks
#                           run beside the cow (xpenguins, oneko) and on
#                           (Xvfb, openbox, xdotool, ...)
#   install-deps.sh fresh-root   only what scripts/fresh-root-test.sh needs
#                           to make a fresh Debian root (debootstrap)
set -euo pipefail

build_packages=(
  build-essential cmake pkg-config
  libgtest-dev libbenchmark-dev
  libx11-dev libx11-xcb-dev libxcb1-dev libxcb-shape0-dev libxext-dev
  libxcb-randr0-dev libxcb-icccm4-dev libxcb-ewmh-dev
  libfltk1.3-dev libsdl2-dev libfontconfig-dev
  libgif-dev
  libsystemd-dev  # sd-bus: the session bus a KWin script reports windows on
  xdg-utils
  nlohmann-json3-dev  # the JSON of sway's IPC and of the KWin script's reports
  fonts-liberation  # Liberation Sans: Arial's metrics for the information box
)
test_packages=(
  xvfb xserver-xephyr openbox xdotool x11-utils x11-apps x11-xserver-utils imagemagick
  picom  # a compositing manager: the cow's window with an alpha channel
  clang libclang-rt-14-dev
  procps
  strace  # follows every process the program starts: none may outlive it
  locales  # the sources the locale test compiles it_IT.UTF-8 from
  fontconfig
  lintian man-db dpkg-dev fakeroot file bsdextrautils desktop-file-utils
  # Headless Wayland desktops, run by an unprivileged user of the tests' own:
  # sway with a native terminal and XWayland, grim for its screenshots, and
  # weston for a desktop that shows no windows.
  sway foot xwayland grim weston passwd
  # KDE's compositor and GNOME Shell, headless, with weston's native test
  # clients (weston-simple-shm) as the windows the cow walks on; gdbus and
  # gsettings for the Shell's session.
  kwin-wayland gnome-shell dbus libglib2.0-bin
)
# The Windows programs: MinGW-w64 cross compilers (windres comes with their
# binutils), GoogleTest's sources for the cross-built unit tests, and wixl
# with msitools to build and read the MSI installers.
windows_packages=(
  g++-mingw-w64-i686 g++-mingw-w64-x86-64 msitools wixl
  googletest
)
# Running the Windows tests: 64-bit Wine only (wine32 is left out on purpose:
# the `wine` wrapper prefers the 32-bit loader when it is there, and this kind
# of machine cannot run 32-bit x86 code), and the engine's tests built with
# -m32 and run under QEMU's user-mode emulation.
windows_test_packages=(
  wine wine64
  g++-multilib qemu-user
)

# The benchmarks (scripts/measure*.sh): the desktop toys they compare the
# cow with, and the X session they run them in.
bench_packages=(xpenguins oneko xvfb openbox xdotool x11-utils x11-apps procps)

fresh_root_packages=(debootstrap)

case "${1:-build}" in
  build) packages=("${build_packages[@]}") ;;
  test) packages=("${build_packages[@]}" "${test_packages[@]}" "${windows_packages[@]}" "${windows_test_packages[@]}") ;;
  windows) packages=("${build_packages[@]}" "${windows_packages[@]}") ;;
  bench) packages=("${build_packages[@]}" "${bench_packages[@]}") ;;
  fresh-root) packages=("${fresh_root_packages[@]}") ;;
  *) echo "usage: $0 [build|test|windows|bench|fresh-root]" >&2; exit 2 ;;
esac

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
