#!/bin/sh
# Renders the nine built-in frames into docs/frames.png for the README.
# Needs ImageMagick (convert) to write the compressed PNG.
# Usage: scripts/render-frames.sh [build directory]   (default: build)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build"}
cmake --build "$build" --target render_frames -j2
ppm=$(mktemp --suffix=.ppm)
trap 'rm -f "$ppm"' EXIT
"$build/tools/render_frames" "$ppm"
convert "$ppm" -strip -define png:compression-level=9 "$root/docs/frames.png"
echo "wrote $root/docs/frames.png"
