#!/usr/bin/env bash
# Runs every test: the unit tests on the in-memory desktop, the integration
# tests of the real program on Xvfb (with and without a window manager) and
# on headless Wayland desktops, the Debian package (built, checked by
# lintian, extracted and run), the tests again built with AddressSanitizer
# and UndefinedBehaviorSanitizer, the Windows tests (scripts/test-windows.sh),
# and a short run of each fuzz target. Installs what it needs first.
#
# The tests mostly wait (for a window, a trace line, a desktop to start), so
# after the first build the stages run side by side, each in the background
# with a log of its own; a stage's log is shown whole when it ends, and the
# last lines add up every stage's counts and name what failed.
#
# One more stage starts first, as it needs only the committed tree: the
# desktop and sound tests on Debian 13, in a root of its own
# (scripts/release-root-test.sh trixie).
#
# Environment: FUZZ_SECONDS (default 30 per target; 0 skips the fuzzers),
# CTEST_JOBS (tests run at once within a ctest run; 4 by default),
# DEBIAN13=0 leaves the Debian 13 stage out.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

scripts/install-deps.sh test || exit 1

# The first program that uses fonts on a fresh machine (openbox, FLTK)
# builds fontconfig's cache first, which can take long; build it now, so
# that no X11 test pays for it while it waits for a window.
echo "== font cache"
fc-cache || echo "fc-cache failed; the first X11 tests will build the cache" >&2

jobs=$(nproc)
ctest_jobs=${CTEST_JOBS:-4}
passed=0
failed=0
failures=()

source scripts/ctest-count.sh

seconds_since() {
  echo $(($(date +%s) - $1))
}

build_tree() {
  local build=$1; shift
  cmake -S . -B "$build" "$@" >/dev/null && cmake --build "$build" -j"$jobs"
}

# count_summary WHAT LOG: adds the counts of a script whose closing line is
# "N passed, M failed", with a "FAILED: " line for each failure, to this
# stage's own.
count_summary() {
  local what=$1 log=$2 line summary_passed summary_failed
  line=$(grep -E '^[0-9]+ passed, [0-9]+ failed$' "$log" | tail -1)
  if [ -z "$line" ]; then
    failed=$((failed + 1)); failures+=("$what reported nothing")
    return
  fi
  summary_passed=${line%% passed*}
  summary_failed=$(sed -E 's/.* ([0-9]+) failed$/\1/' <<<"$line")
  passed=$((passed + summary_passed)); failed=$((failed + summary_failed))
  [ "$summary_failed" -eq 0 ] || failures+=("$what: $summary_failed failed")
  while IFS= read -r line; do
    failures+=("  $what: ${line#FAILED: }")
  done < <(grep -E '^FAILED: ' "$log")
}

# --- the stages ------------------------------------------------------------
# Each runs in a subshell of its own: it counts into its own `passed`,
# `failed` and `failures`, which run_stage hands back through a file.

stage_tests() {
  count_ctest build ctest --test-dir build --output-on-failure --timeout 600 -j"$ctest_jobs"
  local fuzz_seconds=${FUZZ_SECONDS:-30}
  if [ "$fuzz_seconds" -gt 0 ]; then
    echo "== fuzzers, ${fuzz_seconds}s each"
    if scripts/fuzz.sh "$fuzz_seconds"; then
      passed=$((passed + 1))
    else
      failed=$((failed + 1)); failures+=("fuzzers found a fault")
    fi
  fi
}

stage_sanitizers() {
  export ASAN_OPTIONS="abort_on_error=0:detect_leaks=1"
  export LSAN_OPTIONS="suppressions=$root/tests/sanitizer-suppressions.txt:print_suppressions=0"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  if build_tree build-asan -DCMAKE_BUILD_TYPE=Debug -DQUORVEL_SANITIZE=ON -DQUORVEL_BENCH=OFF; then
    echo "== tests with sanitizers"
    count_ctest build-asan ctest --test-dir build-asan --output-on-failure --timeout 900 -LE nosan -j"$ctest_jobs"
  else
    failed=$((failed + 1)); failures+=("sanitizer build failed")
  fi
}

# The Debian package first: scripts/package.sh adds the Windows zip and
# installers when the Windows builds exist, and must not see them half built.
stage_windows() {
  echo "== Debian package"
  if scripts/package.sh && scripts/check-package.sh "$(ls -t dist/quorvel_*_*.deb | head -1)"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1)); failures+=("Debian package")
  fi

  echo "== Windows programs and 32-bit unit tests"
  local log
  log=$(mktemp)
  scripts/test-windows.sh 2>&1 | tee "$log"
  count_summary Windows "$log"
  rm -f "$log"
}

# Works in a root of its own under /var/tmp, from the committed tree.
stage_debian13() {
  local log
  log=$(mktemp)
  scripts/release-root-test.sh trixie </dev/null 2>&1 | tee "$log"
  count_summary "Debian 13" "$log"
  rm -f "$log"
}

# --- running stages side by side -------------------------------------------

logs=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-test.XXXXXX")
stage_names=()
stage_pids=()

# run_stage NAME FUNCTION: starts FUNCTION in the background; its output
# goes to NAME's log, its counts to NAME's result file (passed, failed, then
# one failure a line).
run_stage() {
  local name=$1 function=$2
  (
    passed=0; failed=0; failures=()
    start=$(date +%s)
    "$function"
    echo "(stage $name: $(seconds_since "$start") s)"
    { echo "$passed"; echo "$failed"; [ ${#failures[@]} -eq 0 ] || printf '%s\n' "${failures[@]}"; } \
      > "$logs/$name.result"
  ) > "$logs/$name.log" 2>&1 &
  stage_names+=("$name")
  stage_pids+=($!)
  echo "== stage $name started"
}

# Shows each stage's log as it ends (in the order they were started) and
# adds its counts; a stage that left no result counts as a failure.
collect_stages() {
  local i name result count
  for i in "${!stage_names[@]}"; do
    name=${stage_names[$i]}
    wait "${stage_pids[$i]}"
    echo
    echo "======== stage $name"
    cat "$logs/$name.log"
    result=$logs/$name.result
    if [ ! -s "$result" ]; then
      failed=$((failed + 1)); failures+=("stage $name ended without a result")
      continue
    fi
    count=$(sed -n 1p "$result"); passed=$((passed + count))
    count=$(sed -n 2p "$result"); failed=$((failed + count))
    while IFS= read -r line; do
      failures+=("$line")
    done < <(sed -n '3,$p' "$result")
  done
}

start=$(date +%s)
[ "${DEBIAN13:-1}" = 0 ] || run_stage debian13 stage_debian13
echo "== build"
if build_tree build -DCMAKE_BUILD_TYPE=RelWithDebInfo; then
  run_stage tests stage_tests
else
  failed=$((failed + 1)); failures+=("build failed")
fi
run_stage sanitizers stage_sanitizers
run_stage windows stage_windows
collect_stages
rm -rf "$logs"

echo
echo "(all stages: $(seconds_since "$start") s)"
[ ${#failures[@]} -eq 0 ] || printf 'FAILED: %s\n' "${failures[@]}"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
