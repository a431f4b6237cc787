#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/ and runs each one for
# SECONDS_PER_TARGET seconds (default 30), starting from its seed corpus in
# tests/fuzz/corpus/<name>/. The corpus is copied to a scratch folder first,
# so the runs never write into the repository. Exits non-zero when a target
# fails to build or any run finds a crash, a leak, a timeout or an
# allocation larger than any honest input needs; the input
# that caused it is left in build-fuzz/fuzz-artifacts/<name>/.
#
# Usage: scripts/fuzz.sh [SECONDS_PER_TARGET]
set -euo pipefail

seconds="${1:-30}"
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -eq 0 ]; then
    echo "usage: $0 [SECONDS_PER_TARGET]" >&2
    exit 2
fi

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-fuzz"
jobs="${FUZZ_BUILD_JOBS:-2}"
# No outside file may make the program allocate more than this at once: the
# largest bitmap it reads is 2048 x 2048 colours (16 MiB), and sounds are
# played from the file's own bytes. An input that asks for more is a finding.
malloc_limit_mb=64

cmake -S "$root" -B "$build" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DQUORVEL_FUZZ=ON -DQUORVEL_X11=OFF -DQUORVEL_BENCH=OFF
# Only the fuzz targets: other parts of the tree need not build with clang.
cmake --build "$build" -j"$jobs" --target fuzz_all

mapfile -t targets < <(grep -v '^[[:space:]]*$' "$build/fuzz_targets.txt")
if [ "${#targets[@]}" -eq 0 ]; then
    echo "fuzz: no targets listed in $build/fuzz_targets.txt" >&2
    exit 1
fi

scratch="$(mktemp -d "${TMPDIR:-/tmp}/quorvel-fuzz.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT

failed=()
for name in "${targets[@]}"; do
    corpus="$scratch/$name"
    artifacts="$build/fuzz-artifacts/$name"
    mkdir -p "$corpus" "$artifacts"
    if [ -d "$root/tests/fuzz/corpus/$name" ]; then
        cp -r "$root/tests/fuzz/corpus/$name/." "$corpus/"
    fi
    echo "== fuzz_$name for ${seconds}s"
    if ! "$build/tests/fuzz/fuzz_$name" "$corpus" \
            -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb="$malloc_limit_mb" \
            -artifact_prefix="$artifacts/" -print_final_stats=1; then
        failed+=("$name")
    fi
done

if [ "${#failed[@]}" -ne 0 ]; then
    echo "fuzz: FAILED: ${failed[*]} (inputs in $build/fuzz-artifacts/)" >&2
    exit 1
fi
echo "fuzz: all ${#targets[@]} targets ran ${seconds}s without a finding"
