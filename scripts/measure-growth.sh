#!/bin/bash
# scripts/measure-growth.sh — what many cows cost, side by side with
# xpenguins, all at once.
#
# Starts six desktops at the same time, each its own Xvfb 1024x768x24 with
# openbox (tests/integration/with-x.sh --wm) and the same three windows of
# another process (build-perf/tests/xfixture):
#   - the X server alone (its idle cost),
#   - 1 cow, 8 cows (quorvel --no-sound, default speed),
#   - 8 copies of build-perf/tools/shaped_mover, which does the X work of a
#     walking step every 250 ms and nothing else: the floor a cow's step is
#     set against (not part of the budget),
#   - xpenguins -n 1 -q, xpenguins -n 8 -q.
# All of them run through the same intervals, so that the machine's own
# changes of speed (other work, caches, frequency) fall on every program
# alike. GROWTH_SETTLE seconds (default 10) after the last desktop is up,
# GROWTH_ROUNDS intervals (default 3) of GROWTH_SECONDS (default 60) each are
# measured, one after the other.
#
# CPU is the time the kernel reports each process ran, in nanoseconds
# (/proc/PID/task/*/schedstat, summed over its threads), not its clock
# ticks: a cow's step or a penguin's frame is a tenth of a millisecond, and
# over a minute eight cows come to a few dozen 10-ms ticks at most.
# Wake-ups are the times the processes were scheduled in. For each desktop:
# the programs' CPU (the 8 cows' added up) in % of one core, their wake-ups
# a second and CPU per wake-up, the X server's CPU, and the X server's CPU
# minus the idle desktop's over the same interval (the part due to the
# programs). Then, for each round, whether the budget holds: 8 cows below
# twice xpenguins -n 8 in their own CPU and below xpenguins -n 8 in the
# server's; 1 cow below xpenguins -n 1 in both.
#
# The pointer goes to another of six places every 3 s on every desktop, as
# in scripts/measure.sh. To measure as on a smaller machine, pin the whole
# run: taskset -c 0,1 scripts/measure-growth.sh
#
# Installs what building needs, and xpenguins, xvfb, openbox, xdotool,
# x11-utils, x11-apps and procps, when they are missing
# (scripts/install-deps.sh bench: as root, or through sudo). Builds the program in
# build-perf/ (Release). Prints Markdown tables on stdout; progress goes to
# stderr. About 4 minutes with the defaults.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${MEASURE_BUILD_DIR:-$root/build-perf}
say() { echo "measure-growth: $*" >&2; }

# --- one desktop (run inside with-x.sh) --------------------------------------

# run_desktop KIND COUNT DIR: the desktop's windows, its programs and its
# pointer; writes "server_pid program_pid..." to DIR/KIND.pids once they
# run, and ends them all once DIR/stop exists.
run_desktop() {
    local kind=$1 count=$2 dir=$3 pids=() server i answer
    # with-x.sh, which runs this, started the server.
    server=$(pgrep -P "$PPID" -x Xvfb)
    coproc FIXTURE { "$build/tests/xfixture" 2>/dev/null; }
    # The first three windows of scripts/measure.sh's desktop.
    for window in "window1 65 216 428 188" "window2 579 272 287 245" "window3 578 383 170 361"; do
        printf 'create %s\n' "$window" >&"${FIXTURE[1]}"
        read -r answer <&"${FIXTURE[0]}" || { say "xfixture ($build/tests/xfixture) did not answer"; return 2; }
        case "$answer" in error*) say "xfixture: $answer"; return 2 ;; esac
    done
    case "$kind" in
        cows)
            for ((i = 0; i < count; i++)); do
                "$build/quorvel" --no-sound >/dev/null 2>&1 &
                pids+=($!)
            done
            ;;
        floor)
            for ((i = 0; i < count; i++)); do
                "$build/tools/shaped_mover" >/dev/null 2>&1 &
                pids+=($!)
            done
            ;;
        penguins)
            xpenguins -n "$count" -q >/dev/null 2>&1 &
            pids+=($!)
            ;;
    esac
    (
        places=("200 200" "800 150" "900 600" "300 650" "512 384" "100 500")
        i=0
        while [ ! -e "$dir/stop" ]; do
            # shellcheck disable=SC2086
            xdotool mousemove ${places[i % ${#places[@]}]} >/dev/null 2>&1 || true
            i=$((i + 1))
            sleep 3
        done
    ) &
    local mover=$!
    echo "$server ${pids[*]}" >"$dir/$kind$count.pids.new"
    mv "$dir/$kind$count.pids.new" "$dir/$kind$count.pids"
    until [ -e "$dir/stop" ]; do sleep 0.5; done
    kill "${pids[@]}" "$mover" 2>/dev/null || true
    echo quit >&"${FIXTURE[1]}"
    # Each by name: a bare wait would wait for the fixture too.
    wait "${pids[@]}" "$mover" "$FIXTURE_PID" 2>/dev/null || true
}

if [ "${1:-}" = "--desktop" ]; then
    shift
    run_desktop "$@"
    exit $?
fi

# --- build -------------------------------------------------------------------

build_program() {
    say "building in $build"
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUORVEL_BENCH=OFF >/dev/null
    cmake --build "$build" -j2 --target quorvel xfixture shaped_mover >/dev/null
}

# --- measuring ---------------------------------------------------------------

# "nanoseconds wake-ups" of a process, its threads added up; fails when it
# has gone.
cpu_of() {
    local pid=$1 ns=0 wakeups=0 run wait slices file
    [ -d "/proc/$pid/task" ] || return 1
    for file in /proc/"$pid"/task/*/schedstat; do
        read -r run wait slices <"$file" 2>/dev/null || continue
        ns=$((ns + run))
        wakeups=$((wakeups + slices))
    done
    echo "$ns $wakeups"
}

# "nanoseconds wake-ups" of several processes added up; fails, saying
# which, when one has gone.
cpu_of_all() {
    local ns=0 wakeups=0 pid line
    for pid in "$@"; do
        line=$(cpu_of "$pid") || { say "process $pid has gone"; return 1; }
        ns=$((ns + ${line% *}))
        wakeups=$((wakeups + ${line#* }))
    done
    echo "$ns $wakeups"
}

desktops=(idle0 cows1 cows8 floor8 penguins1 penguins8)
declare -A label=([idle0]="(none: X server idle)" [cows1]="1 cow" [cows8]="8 cows"
    [floor8]="8 shaped-window movers (the floor)" [penguins1]="xpenguins -n 1" [penguins8]="xpenguins -n 8")
declare -A server_of programs_of desktop_of

start_desktops() {
    local name kind count deadline=$((SECONDS + 300))
    for name in "${desktops[@]}"; do
        kind=${name%%[0-9]*}
        count=${name#"$kind"}
        "$root/tests/integration/with-x.sh" --wm "$root/scripts/measure-growth.sh" --desktop "$kind" "$count" "$workdir" \
            >"$workdir/$name.log" 2>&1 &
        desktop_pids+=($!)
        desktop_of[$name]=$!
    done
    for name in "${desktops[@]}"; do
        until [ -e "$workdir/$name.pids" ]; do
            if ! kill -0 "${desktop_of[$name]}" 2>/dev/null; then
                say "the desktop for ${label[$name]} ended before its programs ran:"
                cat "$workdir/$name.log" >&2
                exit 2
            fi
            if [ "$SECONDS" -ge "$deadline" ]; then
                say "the desktop for ${label[$name]} did not come up in 300 s:"
                cat "$workdir/$name.log" >&2
                exit 2
            fi
            sleep 0.5
        done
        read -r server_of[$name] programs_of[$name] <"$workdir/$name.pids"
    done
}

stop_desktops() {
    [ -n "${workdir:-}" ] || return 0
    touch "$workdir/stop"
    [ ${#desktop_pids[@]} -eq 0 ] || wait "${desktop_pids[@]}" 2>/dev/null || true
    rm -rf "$workdir"
}

percent() { awk -v ns="$1" -v t="$2" 'BEGIN { printf "%.3f", 100 * ns / t }'; }

# One interval: every program and server read before and after it.
measure_round() {
    local round=$1 name t0 t1 elapsed
    declare -A p0 s0 p1 s1
    t0=$(date +%s%N)
    for name in "${desktops[@]}"; do
        # shellcheck disable=SC2086
        if [ -n "${programs_of[$name]}" ]; then p0[$name]=$(cpu_of_all ${programs_of[$name]}) || exit 2; fi
        s0[$name]=$(cpu_of_all "${server_of[$name]}") || exit 2
    done
    sleep "$seconds"
    for name in "${desktops[@]}"; do
        # shellcheck disable=SC2086
        if [ -n "${programs_of[$name]}" ]; then p1[$name]=$(cpu_of_all ${programs_of[$name]}) || exit 2; fi
        s1[$name]=$(cpu_of_all "${server_of[$name]}") || exit 2
    done
    t1=$(date +%s%N)
    elapsed=$((t1 - t0))

    local idle_ns ns wakeups sns own server net
    idle_ns=$(( ${s1[idle0]% *} - ${s0[idle0]% *} ))
    echo "Round $round, $(date -u '+%H:%M:%S UTC'), $((elapsed / 1000000)) ms:"
    echo
    echo "| programs | their CPU % | wake-ups/s | µs per wake-up | X server CPU % | X server CPU % for them (minus idle) |"
    echo "|---|---:|---:|---:|---:|---:|"
    for name in "${desktops[@]}"; do
        sns=$(( ${s1[$name]% *} - ${s0[$name]% *} ))
        server=$(percent "$sns" "$elapsed")
        if [ "$name" = idle0 ]; then
            echo "| ${label[$name]} | – | – | – | $server | – |"
            continue
        fi
        ns=$(( ${p1[$name]% *} - ${p0[$name]% *} ))
        wakeups=$(( ${p1[$name]#* } - ${p0[$name]#* } ))
        own=$(percent "$ns" "$elapsed")
        net=$(percent $((sns - idle_ns)) "$elapsed")
        echo "| ${label[$name]} | $own | $(awk -v w="$wakeups" -v t="$elapsed" 'BEGIN { printf "%.1f", w / (t / 1e9) }') |" \
            "$(awk -v ns="$ns" -v w="$wakeups" 'BEGIN { printf "%.0f", w ? ns / w / 1000 : 0 }') | $server | $net |"
        own_of[$name]=$ns
        net_of[$name]=$((sns - idle_ns))
    done
    echo
    verdict "8 cows' own CPU below twice xpenguins -n 8's" "${own_of[cows8]}" $((2 * ${own_of[penguins8]})) "$elapsed"
    verdict "8 cows' X server CPU below xpenguins -n 8's" "${net_of[cows8]}" "${net_of[penguins8]}" "$elapsed"
    verdict "1 cow's own CPU below xpenguins -n 1's" "${own_of[cows1]}" "${own_of[penguins1]}" "$elapsed"
    verdict "1 cow's X server CPU below xpenguins -n 1's" "${net_of[cows1]}" "${net_of[penguins1]}" "$elapsed"
    echo
}

# verdict TEXT OURS LIMIT ELAPSED: one line of the budget, with its figures.
verdict() {
    local met="not met"
    if [ "$2" -lt "$3" ]; then met=met; else round_missed=1; fi
    echo "- $1: $(percent "$2" "$4") against $(percent "$3" "$4"): **$met**"
}

# --- main --------------------------------------------------------------------

seconds=${GROWTH_SECONDS:-60}
settle=${GROWTH_SETTLE:-10}
rounds=${GROWTH_ROUNDS:-3}
declare -A own_of net_of
desktop_pids=()
workdir=$(mktemp -d "${TMPDIR:-/tmp}/measure-growth.XXXXXX")
trap stop_desktops EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

"$root/scripts/install-deps.sh" bench >&2
build_program
say "starting ${#desktops[@]} desktops"
start_desktops
say "all desktops up; measuring $rounds rounds of $seconds s from $settle s on"
sleep "$settle"
echo "Measured $(date -u '+%Y-%m-%d') on $(nproc) cores of $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1), Linux $(uname -r); six desktops side by side, each Xvfb 1024x768x24 with openbox and 3 windows of another process; CPU from the kernel's run time of each process, in % of one core."
echo
rounds_met=0
for ((r = 1; r <= rounds; r++)); do
    say "round $r of $rounds, $seconds s"
    round_missed=0
    measure_round "$r"
    [ "$round_missed" -eq 1 ] || rounds_met=$((rounds_met + 1))
done
echo "The budget held in $rounds_met of $rounds rounds."
