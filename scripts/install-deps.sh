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
#   install-deps.sh wayland what building needs, plus what the headless
#                           Wayland desktops' tests and the sound tests need
#                           (no Wine, no MinGW): scripts/release-root-test.sh
#                           installs this in a root of a newer release
#
# Works on Debian 12 "bookworm", 13 "trixie" and testing: where a name
# differs by release it is chosen by /etc/os-release's VERSION_CODENAME; a
# package the release has no candidate for is named and left out, with
# only what needs it.
set -euo pipefail

codename=$(. /etc/os-release 2>/dev/null && echo "${VERSION_CODENAME:-}")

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
  # The fuzzers' runtime: one package on every release (the versioned
  # libclang-rt-14-dev is bookworm's only).
  clang libclang-rt-dev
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
  # gsettings for the Shell's session; dbus-daemon also for the flood test's
  # private session bus.
  kwin-wayland gnome-shell dbus libglib2.0-bin
  # The X11 window managers people run (with-desktop.sh), with what they
  # need to start headless: marco's settings schemas (mate-desktop-common,
  # mate-settings-daemon-common) and KWin's Breeze frames; real programs on
  # them (xterm, the GTK 3 and GTK 4 header bar demos) and wmctrl for
  # workspaces.
  xfwm4 marco mate-desktop-common mate-settings-daemon-common mutter kwin-x11 kwin-style-breeze i3-wm
  xterm gtk-3-examples gtk-4-examples wmctrl
)
# KWin 6 (after bookworm) sets a headless output's scale only through its
# output management: kscreen-doctor, a Qt Wayland client.
[ "$codename" = bookworm ] || test_packages+=(libkscreen-bin qt6-wayland)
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

# The headless Wayland desktops' tests and the sound tests, without the X11
# tests' window manager, compositor and packaging tools.
wayland_test_packages=(
  ccache  # the kept root's builds: every copy of the tree is new to make
  xvfb x11-utils x11-xserver-utils xdotool imagemagick procps fontconfig
  strace  # the sound tests follow every process the program starts
  libkscreen-bin qt6-wayland  # kscreen-doctor (a Qt Wayland client): a KWin 6 output's scale
  sway foot xwayland grim weston passwd
  kwin-wayland gnome-shell dbus libglib2.0-bin
)

case "${1:-build}" in
  build) packages=("${build_packages[@]}") ;;
  test) packages=("${build_packages[@]}" "${test_packages[@]}" "${windows_packages[@]}" "${windows_test_packages[@]}") ;;
  windows) packages=("${build_packages[@]}" "${windows_packages[@]}") ;;
  bench) packages=("${build_packages[@]}" "${bench_packages[@]}") ;;
  fresh-root) packages=("${fresh_root_packages[@]}") ;;
  wayland) packages=("${build_packages[@]}" "${wayland_test_packages[@]}") ;;
  *) echo "usage: $0 [build|test|windows|bench|fresh-root|wayland]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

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

# Debian testing drops packages for a while at times (wine and wine64 have
# had no candidate there): such a package is left out, said so, and the
# tests that need it skip or fail on their own (the Windows tests need Wine).
installable=()
for p in "${missing[@]}"; do
  candidate=$(apt-cache policy "$p" 2>/dev/null | sed -n 's/^ *Candidate: *//p')
  if [ -z "$candidate" ] || [ "$candidate" = "(none)" ]; then
    echo "install-deps.sh: ${codename:-this release} has no package $p; left out (what needs it will not run)" >&2
  else
    installable+=("$p")
  fi
done
[ ${#installable[@]} -eq 0 ] && exit 0
echo "Installing: ${installable[*]}"
$sudo apt-get "${lock_wait[@]}" install -y -qq --no-install-recommends "${installable[@]}"
