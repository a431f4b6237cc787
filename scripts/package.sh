#!/bin/sh
# Builds the release packages into dist/:
#   dist/quorvel_VERSION_ARCH.deb      the Debian package (CPack, with the
#                                      dependencies found by dpkg-shlibdeps)
#   dist/quorvel_VERSION_windows.zip   quorvel.exe (32-bit), quorvel64.exe
#                                      (64-bit) and a short README, when
#                                      build-win32/ and build-win64/ hold the
#                                      Windows programs
#   dist/quorvel-VERSION-x86.msi       the Windows installers (per user, no
#   dist/quorvel-VERSION-x64.msi       administrator), made then too
#
# Builds in its own folder, build-package, without tests or benchmarks:
# cpack installs from a build folder after building all of it.
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
build=build-package
dist="$root/dist"

scripts/install-deps.sh build
# Debian's compiler and linker flags for packages, with every hardening
# feature (stack protector, fortified functions, read-only relocations).
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CFLAGS)"
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEL_TESTS=OFF -DQUORVEL_BENCH=OFF \
  -DCMAKE_C_FLAGS="$cflags" -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >/dev/null
cmake --build "$build" -j"$(nproc)"
mkdir -p "$dist"
version=$(grep -o '^set(CPACK_PACKAGE_VERSION "[^"]*"' "$build/CPackConfig.cmake" | cut -d'"' -f2)

# The package is built by cpack from the install rules only: the build
# folder's tests and tools are never part of it.
rm -f "$build"/quorvel_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/quorvel_*.deb)
cp "$deb" "$dist/"
echo "wrote dist/$(basename "$deb")"

win32=build-win32/quorvel.exe
win64=build-win64/quorvel.exe
if [ -f "$win32" ] && [ -f "$win64" ]; then
  stage=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-zip.XXXXXX")
  trap 'rm -rf "$stage"' EXIT
  cp "$win32" "$stage/quorvel.exe"
  cp "$win64" "$stage/quorvel64.exe"
  # Windows' Notepad of old wants CR LF line ends.
  sed 's/$/\r/' packaging/README-windows.txt > "$stage/README.txt"
  zip="$dist/quorvel_${version}_windows.zip"
  rm -f "$zip"
  (cd "$stage" && cmake -E tar cf "$zip" --format=zip quorvel.exe quorvel64.exe README.txt)
  echo "wrote dist/$(basename "$zip")"
  scripts/install-deps.sh windows
  for arch in x86:build-win32 x64:build-win64; do
    dir=${arch#*:}
    msi="$dist/quorvel-${version}-${arch%%:*}.msi"
    scripts/make-msi.sh "${arch%%:*}" "$version" "$dir/quorvel.exe" "$dir/generated/win32/icon.ico" "$msi"
    echo "wrote dist/$(basename "$msi")"
  done
else
  echo "no Windows zip: $win32 and $win64 are not both built"
fi
