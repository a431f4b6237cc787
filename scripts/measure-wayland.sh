#!/bin/bash
# scripts/measure-wayland.sh — what the cow costs on sway beside X11.
#
# Runs the cow (quorvel --no-sound, default speed) for MEASURE_SECONDS
# (default 60) on each of two desktops, one after the other, with one other
# window of 700 x 300 at (150, 350) for it to walk on:
#   - X11: Xvfb 1024x768x24 with openbox, the window an X one (xlogo);
#   - sway: a headless sway 1024x768 (tests/integration/with-sway.sh), the
#     window a floating native terminal (foot). A shown floating window is
#     the costly case: sway reports no move of one, so the cow reads sway's
#     tree at every step.
# For each: the cow's CPU use in % of one core (utime + stime of
# /proc/PID/stat over the interval), and that of the display server (Xvfb;
# sway and XWayland), MEASURE_SETTLE (2) seconds after the cow started.
# MEASURE_TILED=1 tiles the terminal on sway instead (no floating window
# shown: the tree is read only on sway's events). Prints one Markdown table
# on stdout; progress goes to stderr.
#
#   scripts/measure-wayland.sh                   # about 2.5 minutes
#   MEASURE_SECONDS=10 scripts/measure-wayland.sh
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${MEASURE_SECONDS:-60}
settle=${MEASURE_SETTLE:-2}
build=${MEASURE_BUILD_DIR:-$root/build-perf}
clk_tck=$(getconf CLK_TCK)
say() { echo "measure-wayland: $*" >&2; }

cpu_ticks() {
    local line rest
    read -r line <"/proc/$1/stat" || { echo 0; return; }
    rest=${line##*) }
    # shellcheck disable=SC2086
    set -- $rest
    echo $((${12} + ${13}))
}
sum_ticks() {
    local total=0 pid
    for pid in "$@"; do total=$((total + $(cpu_ticks "$pid"))); done
    echo "$total"
}
percent() { awk -v t="$1" -v s="$2" -v hz="$clk_tck" 'BEGIN { printf "%.3f", 100 * t / hz / s }'; }

# Inside a desktop: starts the cow, measures it and the given server
# processes, prints "cow_cpu server_cpu".
measure_cow() {
    "$build/quorvel" --no-sound 2>/dev/null &
    local cow=$! c0 c1 s0 s1 t0 t1
    sleep "$settle"
    t0=$(date +%s%N); c0=$(cpu_ticks "$cow"); s0=$(sum_ticks "$@")
    sleep "$seconds"
    t1=$(date +%s%N); c1=$(cpu_ticks "$cow"); s1=$(sum_ticks "$@")
    kill "$cow"; wait "$cow" 2>/dev/null || true
    local elapsed
    elapsed=$(awk -v ns=$((t1 - t0)) 'BEGIN { print ns / 1e9 }')
    echo "$(percent $((c1 - c0)) "$elapsed") $(percent $((s1 - s0)) "$elapsed")"
}

case "${1:-}" in
--inside-x11)
    xlogo -geometry 700x300+150+350 &
    logo=$!
    until xwininfo -name xlogo >/dev/null 2>&1; do sleep 0.05; done
    measure_cow "$(pgrep -n -x Xvfb)"
    kill "$logo"
    exit 0
    ;;
--inside-sway)
    swaymsg -q exec 'foot --app-id=measure sleep 1000'
    until swaymsg -t get_tree | grep -q '"app_id": "measure"'; do sleep 0.05; done
    swaymsg -q '[app_id=measure] floating enable, resize set 700 300, move position 150 350'
    sway_pid=$(pgrep -n -x sway)
    xwayland_pid=$(pgrep -n -x Xwayland)
    [ -n "${MEASURE_TILED:-}" ] && swaymsg -q "[app_id=measure] floating disable"
    measure_cow "$sway_pid" "$xwayland_pid"
    exit 0
    ;;
esac

"$root/scripts/install-deps.sh" test >&2
say "building the program in $build (Release)"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" --target quorvel >/dev/null

export MEASURE_SECONDS=$seconds MEASURE_SETTLE=$settle MEASURE_BUILD_DIR=$build
say "X11 (Xvfb and openbox), $seconds s"
read -r x11_cow x11_server < <("$root/tests/integration/with-x.sh" --wm "$0" --inside-x11)
say "sway, $seconds s"
read -r sway_cow sway_server < <("$root/tests/integration/with-sway.sh" "$0" --inside-sway)

echo "Measured $(date -u '+%Y-%m-%d %H:%M UTC') on $(nproc) cores; $seconds s each, CPU in % of one core."
echo
echo "| desktop | the cow's window to walk on | cow CPU % | display server CPU % |"
echo "|---|---|---:|---:|"
echo "| X11: Xvfb and openbox | an X window (xlogo) | $x11_cow | $x11_server (Xvfb) |"
echo "| sway (headless, XWayland) | a floating native window (foot) | $sway_cow | $sway_server (sway and XWayland) |"
