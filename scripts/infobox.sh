#!/bin/sh
# Builds the information box's demo and takes docs/infobox.png: the box as
# the program shows it when the cow is closed, under openbox on Xvfb, cropped
# to the box and its frame.
#
# Environment: BUILD_DIR (default build-shot), OUT (default docs/infobox.png).
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
build=${BUILD_DIR:-build-shot}
out=${OUT:-docs/infobox.png}

cmake -S . -B "$build" >/dev/null
cmake --build "$build" -j2 --target infobox_demo >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-infobox.XXXXXX")
trap 'rm -rf "$work"' EXIT

convert -size 1024x768 xc:'#3c6e9f' "$work/background.png"

cat >"$work/scene.sh" <<SCENE
#!/bin/sh
set -eu
display -window root "$work/background.png" || true
"$root/$build/tests/infobox_demo" &
box=\$!
# Wait until the box is shown, then give it a moment to draw.
xdotool search --sync --onlyvisible --name '^Zezurozadez\$' >/dev/null
sleep 0.5
xwd -root -silent -out "$work/screen.xwd"
kill \$box
SCENE
chmod +x "$work/scene.sh"
tests/integration/with-x.sh --wm sh "$work/scene.sh"

# The box is centred on the 1024 x 768 screen; keep it with its frame.
mkdir -p "$(dirname "$out")"
convert "$work/screen.xwd" -crop 340x260+342+254 +repage -strip "$out"
echo "wrote $out"
