#!/usr/bin/env bash
# Soak measurement: the cow runs for MINUTES (default 10) on a private X
# server under openbox, on a desktop whose windows (of another process) are
# created, moved, resized, restacked and destroyed every few seconds. Prints
# the cow's resident memory after FIRST_SECONDS (default 60) and at the end,
# and fails when the growth between the two is 1 MB (1024 kB) or more, or
# when the cow does not run to the end.
#
# Usage: scripts/soak.sh [MINUTES [FIRST_SECONDS]]
# Environment: QUORVEL_BUILD, the build folder with quorvel and tests/xfixture
# (default build/ of the repository).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
minutes="${1:-10}"
first="${2:-60}"
if ! [[ "$minutes" =~ ^[0-9]+$ && "$first" =~ ^[0-9]+$ ]] || [ "$minutes" -eq 0 ] ||
   [ "$first" -ge $((minutes * 60)) ]; then
    echo "usage: $0 [MINUTES [FIRST_SECONDS]]  (FIRST_SECONDS below MINUTES*60)" >&2
    exit 2
fi

if [ -z "${QUORVEL_SOAK_ON_X:-}" ]; then
    exec env QUORVEL_SOAK_ON_X=1 "$root/tests/integration/with-x.sh" --wm "$0" "$@"
fi

build="${QUORVEL_BUILD:-$root/build}"
cow_program="$build/quorvel"
fixture_program="$build/tests/xfixture"
for program in "$cow_program" "$fixture_program"; do
    [ -x "$program" ] || { echo "soak: $program is missing (build first)" >&2; exit 2; }
done

scratch="$(mktemp -d "${TMPDIR:-/tmp}/quorvel-soak.XXXXXX")"
cow_pid=""
fixture_pid=""
cleanup() {
    local status=$?
    set +e  # the waits below report the signals that ended the children
    [ -n "$cow_pid" ] && kill "$cow_pid" 2>/dev/null && wait "$cow_pid" 2>/dev/null
    [ -n "$fixture_pid" ] && kill "$fixture_pid" 2>/dev/null && wait "$fixture_pid" 2>/dev/null
    rm -rf "$scratch"
    exit "$status"
}
trap cleanup EXIT

# The other program's windows, driven through a pipe.
mkfifo "$scratch/fixture.in"
"$fixture_program" <"$scratch/fixture.in" >/dev/null 2>&1 &
fixture_pid=$!
exec 3>"$scratch/fixture.in"

"$cow_program" --no-sound >"$scratch/cow.log" 2>&1 &
cow_pid=$!

rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$cow_pid/status" 2>/dev/null; }
alive() { kill -0 "$cow_pid" 2>/dev/null; }

# One change of the desktop: one of five windows is created, moved,
# resized, raised, lowered or destroyed, at random.
declare -a exists=(0 0 0 0 0)
change_desktop() {
    local i=$((RANDOM % 5)) name x y w h
    name="soak$i"
    x=$((RANDOM % 900)); y=$((150 + RANDOM % 550)); w=$((120 + RANDOM % 500)); h=$((60 + RANDOM % 250))
    if [ "${exists[$i]}" -eq 0 ]; then
        echo "create $name $x $y $w $h" >&3
        exists[$i]=1
        return
    fi
    case $((RANDOM % 6)) in
        0) echo "move $name $x $y" >&3 ;;
        1) echo "resize $name $w $h" >&3 ;;
        2) echo "raise $name" >&3 ;;
        3) echo "lower $name" >&3 ;;
        *) echo "destroy $name" >&3; exists[$i]=0 ;;
    esac
}

start=$SECONDS
first_rss=""
while [ $((SECONDS - start)) -lt $((minutes * 60)) ]; do
    if ! alive; then
        echo "soak: the cow ended after $((SECONDS - start)) s:" >&2
        cat "$scratch/cow.log" >&2
        exit 1
    fi
    if [ -z "$first_rss" ] && [ $((SECONDS - start)) -ge "$first" ]; then
        first_rss=$(rss_kb)
        echo "soak: resident memory after ${first} s: ${first_rss} kB"
    fi
    change_desktop
    sleep 3
done
last_rss=$(rss_kb)
if [ -z "$last_rss" ] || ! alive; then
    echo "soak: the cow did not run to the end" >&2
    exit 1
fi
growth=$((last_rss - first_rss))
echo "soak: resident memory after ${minutes} min: ${last_rss} kB (growth ${growth} kB)"
if [ "$growth" -ge 1024 ]; then
    echo "soak: FAILED: the resident memory grew by 1 MB or more" >&2
    exit 1
fi
echo "soak: passed"
