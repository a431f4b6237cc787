#!/bin/sh
# Builds the program and takes docs/screenshot.png: the cow walking on a
# window of a small desktop (Xvfb, openbox and two windows of the test
# fixture), cropped to the part of the screen around the cow.
#
# Environment: BUILD_DIR (default build-shot), OUT (default docs/screenshot.png),
# SCALE (the program's --scale, default 1; docs/screenshot-scale2.png is
# taken with SCALE=2).
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
build=${BUILD_DIR:-build-shot}
out=${OUT:-docs/screenshot.png}
scale=${SCALE:-1}

cmake -S . -B "$build" >/dev/null
cmake --build "$build" -j2 --target quorvel xfixture >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-shot.XXXXXX")
trap 'rm -rf "$work"' EXIT

convert -size 1024x768 gradient:'#5b8cc4-#23466f' "$work/background.png"

cat >"$work/scene.sh" <<SCENE
#!/bin/sh
set -eu
# A background that reads as a desktop.
display -window root "$work/background.png" || true
# Two windows of another program: the cow lands on the wider one, which
# spans the middle of the screen where it drops in.
mkfifo "$work/fixture.in"
"$root/$build/tests/xfixture" <"$work/fixture.in" >"$work/fixture.out" &
fixture=\$!
exec 3>"$work/fixture.in"
echo "create notes 600 520 300 150 title=Notes" >&3
echo "create field 200 330 620 300 title=Documents" >&3
"$root/$build/quorvel" --no-sound --trace --speed 4 --scale $scale 2>"$work/trace.txt" &
cow=\$!
# Wait until it has landed and walked a little: a walking frame on a surface.
tries=0
until grep -q 'frame=[34] .*place=4' "$work/trace.txt" 2>/dev/null; do
    tries=\$((tries + 1))
    [ \$tries -gt 600 ] && { echo "the cow never walked" >&2; kill \$cow; exit 1; }
    sleep 0.1
done
sleep 0.3
xwd -root -silent -out "$work/screen.xwd"
kill \$cow
echo quit >&3
wait \$fixture 2>/dev/null || true
SCENE
chmod +x "$work/scene.sh"
tests/integration/with-x.sh --wm sh ${SCENE_TRACE:+-x} "$work/scene.sh"

# The region around the windows and the cow.
mkdir -p "$(dirname "$out")"
# A larger cow stands taller above the window it walks on.
crop=840x450+90+250
[ "$scale" -gt 1 ] && crop=840x520+90+180
convert "$work/screen.xwd" -crop $crop +repage -strip "$out"
echo "wrote $out"
