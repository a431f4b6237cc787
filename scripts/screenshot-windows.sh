#!/usr/bin/env bash
# Takes docs/windows.png: the 64-bit Windows program under Wine on Xvfb, the
# cow standing on another Windows program's window, and beside it the
# information box the cow shows when it is closed. Needs the Windows build
# (scripts/build-windows.sh --tests makes it).
#   screenshot-windows.sh [OUT.png]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
out=${1:-docs/windows.png}
exe=build-win64/quorvel.exe
windows_exe=build-win64/tests/win32/test_windows.exe
post_exe=build-win64/tests/win32/post_message.exe
for f in "$exe" "$windows_exe" "$post_exe"; do
  [ -f "$f" ] || { echo "screenshot-windows.sh: $f is missing; run scripts/build-windows.sh --tests" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-shot.XXXXXX")
trap 'rm -rf "$work"' EXIT
export SHOT_WORK=$work SHOT_ROOT=$root SHOT_EXE=$exe SHOT_WINDOWS_EXE=$windows_exe SHOT_POST_EXE=$post_exe

tests/integration/with-x.sh scripts/with-wine.sh bash -c '
  set -euo pipefail
  cd "$SHOT_ROOT"
  # Waits up to 300 s for a command to succeed: a new Wine prefix is slow.
  wait_for() { for _ in $(seq 1500); do "$@" && return 0; sleep 0.2; done; echo "gave up waiting for: $*" >&2; return 1; }
  mkfifo "$SHOT_WORK/commands"
  "$QUORVEL_WINE" "$SHOT_WINDOWS_EXE" < "$SHOT_WORK/commands" > "$SHOT_WORK/answers" 2>/dev/null &
  exec 3> "$SHOT_WORK/commands"
  echo "open shelf 200 200 620 180 Documenti" >&3
  wait_for grep -q "^opened shelf" "$SHOT_WORK/answers"
  echo "open back 20 120 200 260 Lettera" >&3
  wait_for grep -q "^opened back" "$SHOT_WORK/answers"
  "$QUORVEL_WINE" "$SHOT_EXE" --no-sound --speed 5 --trace 2> "$SHOT_WORK/trace" &
  cow=$!
  # The cow drops in over the middle half of the screen, which the shelf spans:
  # it lands on the shelf (a tick on a surface at its top), then walks on.
  wait_for grep -q "y=200 place=4" "$SHOT_WORK/trace"
  landed=$(grep -c "^tick=" "$SHOT_WORK/trace")
  ticks_since_landing() { test "$(grep -c "^tick=" "$SHOT_WORK/trace")" -ge $((landed + $1)); }
  wait_for ticks_since_landing 6
  xwd -root -silent -display "$DISPLAY" | convert xwd:- -crop 860x420+0+0 +repage "$SHOT_WORK/cow.png"
  # Closing the cow (WM_CLOSE, 16, as Alt+F4 sends) shows the information box.
  "$QUORVEL_WINE" "$SHOT_POST_EXE" Quorvel 16 >/dev/null
  wait_for xdotool search --name "^Zezurozadez\$" >/dev/null
  box=$(xdotool search --name "^Zezurozadez\$" | head -1)
  sleep 1  # the box paints its controls after it is mapped
  eval "$(xdotool getwindowgeometry --shell "$box")"
  xwd -root -silent -display "$DISPLAY" | convert xwd:- -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$SHOT_WORK/box.png"
  xdotool key --window "$box" Return || true
  echo quit >&3
  wait "$cow" || true
'
convert "$work/cow.png" \( "$work/box.png" -background black -gravity center -extent "$(identify -format %w "$work/box.png")x420" \) \
  +append "$out"
echo "wrote $out"
