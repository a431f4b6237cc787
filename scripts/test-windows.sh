#!/usr/bin/env bash
# Runs the Windows tests; scripts/test.sh runs it and adds its counts:
#   - the static checks of build-win32/quorvel.exe and build-win64/quorvel.exe
#     (kind of program, imports, resources byte for byte as the X11 build's);
#   - the unit tests cross-built for 64-bit Windows, run under 64-bit Wine
#     (with the tests of build-win64 that need Wine);
#   - the unit tests built with -m32 and run under qemu-i386: the engine's
#     arithmetic with 32-bit pointers and longs.
# The last line is "N passed, M failed". Installs what it needs first.
set -uo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh test || exit 1

jobs=$(nproc)
passed=0
failed=0
failures=()

fail() {
  failed=$((failed + 1))
  failures+=("$1")
}

source scripts/ctest-count.sh

seconds() {
  echo $(($(date +%s) - $1))
}

echo "== Windows builds"
start=$(date +%s)
if scripts/build-windows.sh --tests; then
  echo "(Windows builds: $(seconds "$start") s)"
  echo "== static checks of the 32-bit program"
  count_ctest build-win32 ctest --test-dir build-win32 --output-on-failure --timeout 300
  if [ -x /usr/lib/wine/wine64 ]; then
    echo "== 64-bit tests under Wine"
    start=$(date +%s)
    count_ctest build-win64 env QUORVEL_WINE_TIMING=1 scripts/with-wine.sh ctest --test-dir build-win64 --output-on-failure --timeout 600
    echo "(under Wine: $(seconds "$start") s)"
  else
    # Debian testing has had no wine64 package at times (install-deps.sh
    # says so): only these tests need it.
    echo "== 64-bit tests under Wine: left out, Wine is not installed (/usr/lib/wine/wine64)"
  fi
else
  fail "Windows build failed"
fi

echo "== unit tests built with -m32, under qemu-i386"
start=$(date +%s)
if cmake -S . -B build-m32 -DCMAKE_BUILD_TYPE=RelWithDebInfo \
     -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-linux-i386.cmake \
     -DQUORVEL_HOST_TOOLS="$(pwd)/build-tools/tools" >/dev/null &&
   cmake --build build-m32 -j"$jobs"; then
  count_ctest build-m32 ctest --test-dir build-m32 --output-on-failure --timeout 300 -j"$jobs"
else
  fail "-m32 build failed"
fi
echo "(-m32: $(seconds "$start") s)"

echo
[ ${#failures[@]} -eq 0 ] || printf 'FAILED: %s\n' "${failures[@]}"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
