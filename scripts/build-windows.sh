#!/usr/bin/env bash
# Builds the Windows programs with MinGW-w64:
#   build-win32/quorvel.exe   32-bit (i686)
#   build-win64/quorvel.exe   64-bit (x86-64)
# The resource generators (make_frames, make_moo, ...) must run on this
# machine, so they are built natively first, in build-tools/, and both cross
# builds take them from there, with the checker of the built .exe files.
#
#   build-windows.sh [--tests] [cmake options...]
#     --tests   also build the unit tests (for running under Wine)
set -euo pipefail
cd "$(dirname "$0")/.."

tests=OFF
if [ "${1:-}" = --tests ]; then
  tests=ON
  shift
fi

scripts/install-deps.sh windows
jobs=$(nproc)

cmake -S . -B build-tools -DCMAKE_BUILD_TYPE=Release \
  -DQUORVEL_X11=OFF -DQUORVEL_TESTS=ON -DQUORVEL_BENCH=OFF >/dev/null
cmake --build build-tools -j"$jobs" --target host_tools

for arch in i686:build-win32 x86_64:build-win64; do
  cmake -S . -B "${arch#*:}" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-"${arch%%:*}".cmake \
    -DQUORVEL_HOST_TOOLS="$(pwd)/build-tools/tools" \
    -DQUORVEL_TESTS="$tests" "$@" >/dev/null
  cmake --build "${arch#*:}" -j"$jobs"
done
ls -l build-win32/quorvel.exe build-win64/quorvel.exe 2>/dev/null || true
