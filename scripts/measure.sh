#!/bin/bash
# scripts/measure.sh — what the cow costs the machine, side by side with two
# well-known X11 desktop toys, on the same desktop in the same run.
#
# Starts Xvfb (1024x768x24) with openbox, and a desktop of 8, then 60, windows
# of another process (build-perf/tests/xfixture). On each desktop it measures,
# one after the other, for MEASURE_SECONDS (default 60) each:
#   - the X server alone, with no client of ours running (its idle cost),
#   - the cow:            quorvel --no-sound (default speed),
#   - xpenguins -n 1 -q,
#   - oneko.
# For each program: its CPU use in % of one core (utime + stime of
# /proc/PID/stat over the interval), the X server's CPU use over the same
# interval (raw, and minus the idle figure: the part due to the program),
# and its resident memory (VmRSS of /proc/PID/status, sampled every second:
# median and peak). For the cow also the time from its start to its first
# frame on the screen (build-perf/tools/first_frame; median of
# FIRST_FRAME_RUNS starts, default 5). The interval starts MEASURE_SETTLE
# seconds (default 2) after each program has started, and the idle one
# MEASURE_IDLE_SETTLE seconds (default 10) after the desktop's windows were
# made.
#
# The pointer is moved to another place every 3 seconds during every
# interval (the idle one included), with xdotool, so that oneko has a pointer
# to chase; the other two take no notice of it.
#
# Installs what building needs, and xpenguins, oneko, xvfb, openbox,
# xdotool, x11-utils and x11-apps, when they are missing
# (scripts/install-deps.sh bench: as root, or through sudo). Builds the
# program in build-perf/ (Release). Prints one Markdown table on stdout;
# progress goes to stderr.
#
#   scripts/measure.sh                   # about 9 minutes
#   MEASURE_SECONDS=10 scripts/measure.sh
#
# With the argument "growth" it runs scripts/measure-growth.sh instead
# (many cows beside xpenguins, side by side; see there).
#   scripts/measure.sh growth
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
[ "${1:-}" != "growth" ] || exec "$root/scripts/measure-growth.sh"
seconds=${MEASURE_SECONDS:-60}
settle=${MEASURE_SETTLE:-2}
idle_settle=${MEASURE_IDLE_SETTLE:-10}
first_frame_runs=${FIRST_FRAME_RUNS:-5}
build=${MEASURE_BUILD_DIR:-$root/build-perf}
clk_tck=$(getconf CLK_TCK)

say() { echo "measure: $*" >&2; }

# --- packages ---------------------------------------------------------------

oneko_bin=""
find_oneko() { oneko_bin=$(command -v oneko || { [ -x /usr/games/oneko ] && echo /usr/games/oneko; } || true); }

# --- build ------------------------------------------------------------------

build_program() {
    say "building in $build"
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUORVEL_BENCH=OFF >/dev/null
    cmake --build "$build" -j2 --target quorvel xfixture first_frame >/dev/null
}

# --- processes --------------------------------------------------------------

started=()  # pids to stop at the end, newest last
xvfb_pid=""
fixture_pid=""
mover_pid=""
workdir=$(mktemp -d "${TMPDIR:-/tmp}/measure.XXXXXX")

stop_pid() {
    local pid=$1
    kill "$pid" 2>/dev/null || return 0
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || return 0; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
}

cleanup() {
    local i
    for ((i = ${#started[@]} - 1; i >= 0; i--)); do stop_pid "${started[i]}"; done
    if declare -F stop_x_session >/dev/null; then stop_x_session || true; fi
    rm -rf "$workdir"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

# The X server and openbox as the tests have them (tests/integration/
# x-session.sh): openbox may lose a window mapped while it starts, so the
# desktop's windows are made once it has framed one of its own.
start_x() {
    local own_workdir=$workdir
    # shellcheck source=../tests/integration/x-session.sh
    . "$root/tests/integration/x-session.sh"
    rm -rf "$workdir"
    workdir=$own_workdir
    trap cleanup EXIT
    start_x_server Xvfb -screen 0 1024x768x24
    xvfb_pid=$server_pid
    start_openbox
}

# The fixture owns the desktop's windows; one command, one answer.
start_fixture() {
    coproc FIXTURE { "$build/tests/xfixture" 2>/dev/null; }
    fixture_pid=$FIXTURE_PID
    started+=("$fixture_pid")
}

fixture() {
    local answer
    printf '%s\n' "$*" >&"${FIXTURE[1]}"
    read -r answer <&"${FIXTURE[0]}"
    case "$answer" in error*) say "xfixture: $* -> $answer"; exit 2 ;; esac
}

# Windows of many sizes, overlapping as on a desktop in use; the same
# places on every run.
windows_made=0
seed=12345
next_random() { seed=$(((seed * 1103515245 + 12345) % 2147483648)); random=$((seed / 65536)); }
add_windows_up_to() {
    local want=$1 w h x y
    while [ "$windows_made" -lt "$want" ]; do
        next_random; w=$((160 + random % 400))
        next_random; h=$((100 + random % 300))
        next_random; x=$((random % (1024 - w)))
        next_random; y=$((30 + random % (740 - h)))
        windows_made=$((windows_made + 1))
        fixture create "window$windows_made" "$x" "$y" "$w" "$h"
    done
}

# Moves the pointer every 3 seconds along a fixed round of places.
start_pointer_mover() {
    (
        places=("200 200" "800 150" "900 600" "300 650" "512 384" "100 500")
        i=0
        while :; do
            # shellcheck disable=SC2086
            xdotool mousemove ${places[i % ${#places[@]}]} >/dev/null 2>&1 || true
            i=$((i + 1))
            sleep 3
        done
    ) &
    mover_pid=$!
    started+=("$mover_pid")
}

# --- measuring --------------------------------------------------------------

now_ns() { date +%s%N; }

# utime + stime of a process, in clock ticks.
cpu_ticks() {
    local line rest
    read -r line <"/proc/$1/stat" || return 1
    rest=${line##*) }
    # shellcheck disable=SC2086
    set -- $rest
    echo $((${12} + ${13}))
}

rss_kb() {
    local key value unit
    while read -r key value unit; do
        [ "$key" = "VmRSS:" ] && { echo "$value"; return 0; }
    done <"/proc/$1/status"
    return 1
}

# Percentage of one core: ticks used over the nanoseconds elapsed.
percent() { awk -v t="$1" -v ns="$2" -v hz="$clk_tck" 'BEGIN { printf "%.3f", 100 * t / hz / (ns / 1e9) }'; }

# measure PID|"" -> "program_cpu server_cpu rss_median_kb rss_peak_kb"
measure() {
    local pid=$1 samples=() p0=0 p1=0 s0 s1 t0 t1 i rss
    sleep "$settle"
    t0=$(now_ns)
    s0=$(cpu_ticks "$xvfb_pid")
    [ -n "$pid" ] && p0=$(cpu_ticks "$pid")
    for ((i = 0; i < seconds; i++)); do
        sleep 1
        if [ -n "$pid" ]; then
            rss=$(rss_kb "$pid") || { say "process $pid has gone"; exit 2; }
            samples+=("$rss")
        fi
    done
    s1=$(cpu_ticks "$xvfb_pid")
    [ -n "$pid" ] && p1=$(cpu_ticks "$pid")
    t1=$(now_ns)
    local elapsed=$((t1 - t0)) median=0 peak=0
    if [ ${#samples[@]} -gt 0 ]; then
        median=$(printf '%s\n' "${samples[@]}" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }')
        peak=$(printf '%s\n' "${samples[@]}" | sort -n | tail -1)
    fi
    echo "$(percent $((p1 - p0)) "$elapsed") $(percent $((s1 - s0)) "$elapsed") $median $peak"
}

# Starts the cow through first_frame; sets cow_pid and cow_first_ms.
start_cow() {
    local line
    # Through a file: the cow inherits the helper's output and keeps it open.
    "$build/tools/first_frame" --timeout 10 "$build/quorvel" --no-sound >"$workdir/first_frame.out" 2>/dev/null || true
    line=$(cat "$workdir/first_frame.out")
    cow_pid=$(sed -n 's/.*pid=\([0-9]*\).*/\1/p' <<<"$line")
    cow_first_ms=$(sed -n 's/.*first_frame_ms=\([^ ]*\).*/\1/p' <<<"$line")
    cow_mapped_ms=$(sed -n 's/.*mapped_ms=\([^ ]*\).*/\1/p' <<<"$line")
    [ -n "$cow_pid" ] || { say "the cow did not start: $line"; exit 2; }
    started+=("$cow_pid")
}

median_of() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

mb() { awk -v kb="$1" 'BEGIN { printf "%.1f", kb / 1024 }'; }
net() { awk -v a="$1" -v b="$2" 'BEGIN { d = a - b; printf "%.3f", d }'; }

rows=()
row() { rows+=("| $1 | $2 | $3 | $4 | $5 | $6 | $7 | $8 |"); }

measure_desktop() {
    local windows=$1 result idle cpu server median peak firsts=() maps=() i
    add_windows_up_to "$windows"
    # The window manager and the server are still busy with the new windows
    # for a while; the idle figure must not count that.
    sleep "$idle_settle"

    say "$windows windows: the X server alone, ${seconds} s"
    read -r _ idle _ _ <<<"$(measure "")"
    row "$windows" "(none: X server idle)" "–" "$idle" "–" "–" "–" "–"

    say "$windows windows: time to the first frame, $first_frame_runs starts"
    for ((i = 0; i < first_frame_runs; i++)); do
        start_cow
        firsts+=("$cow_first_ms")
        maps+=("$cow_mapped_ms")
        stop_pid "$cow_pid"
    done
    say "$windows windows: the cow, ${seconds} s"
    start_cow
    read -r cpu server median peak <<<"$(measure "$cow_pid")"
    stop_pid "$cow_pid"
    row "$windows" "quorvel --no-sound" "$cpu" "$server" "$(net "$server" "$idle")" "$(mb "$median")" "$(mb "$peak")" \
        "$(median_of "${firsts[@]}") (window mapped: $(median_of "${maps[@]}"))"

    say "$windows windows: xpenguins -n 1, ${seconds} s"
    xpenguins -n 1 -q >/dev/null 2>&1 &
    local pid=$!
    started+=("$pid")
    read -r cpu server median peak <<<"$(measure "$pid")"
    stop_pid "$pid"
    row "$windows" "xpenguins -n 1" "$cpu" "$server" "$(net "$server" "$idle")" "$(mb "$median")" "$(mb "$peak")" "–"

    say "$windows windows: oneko, ${seconds} s"
    "$oneko_bin" >/dev/null 2>&1 &
    pid=$!
    started+=("$pid")
    read -r cpu server median peak <<<"$(measure "$pid")"
    stop_pid "$pid"
    row "$windows" "oneko" "$cpu" "$server" "$(net "$server" "$idle")" "$(mb "$median")" "$(mb "$peak")" "–"
}

# --- main -------------------------------------------------------------------

# What building and measuring need comes first: on a fresh machine none of
# it is there.
"$root/scripts/install-deps.sh" bench >&2
find_oneko
build_program
start_x
start_fixture
start_pointer_mover
measure_desktop 8
measure_desktop 60

cpu_model=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)
xvfb_version=$(dpkg-query -W -f '${Version}' xvfb 2>/dev/null || echo unknown)
echo "Measured $(date -u '+%Y-%m-%d %H:%M UTC') on $(nproc) cores of $cpu_model, Linux $(uname -r), Xvfb $xvfb_version 1024x768x24 with openbox; ${seconds} s per program, CPU in % of one core (resolution $(awk -v s="$seconds" -v hz="$clk_tck" 'BEGIN { printf "%.3f", 100 / hz / s }') %)."
echo
echo "| windows | program | CPU % | X server CPU % | X server CPU % for it (minus idle) | RSS median MB | RSS peak MB | first frame ms |"
echo "|---:|---|---:|---:|---:|---:|---:|---|"
printf '%s\n' "${rows[@]}"
