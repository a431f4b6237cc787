#!/bin/sh
# Makes docs/demo.gif, the animation at the top of the README: the real
# engine and host tell the cow's story on an in-memory desktop
# (tools/demo/quorvel_demo.cpp), no X server needed.
#
# Usage: scripts/make-demo.sh [--seed N]   (another story than the README's)
# Environment: BUILD_DIR (default build), OUT (default docs/demo.gif).
set -eu
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
out=${OUT:-docs/demo.gif}
limit=1048576  # a README's picture stays under 1 MB

scripts/install-deps.sh build  # on a fresh machine nothing to build with is there
cmake -S . -B "$build" >/dev/null
cmake --build "$build" -j2 --target quorvel_demo >/dev/null
"$build/tools/demo/quorvel-demo" "$@" "$out"
chmod 644 "$out"  # giflib creates the file readable by its owner only
size=$(stat -c %s "$out")
echo "$out: $size bytes"
if [ "$size" -ge "$limit" ]; then
  echo "$out is larger than 1 MB" >&2
  exit 1
fi
