#!/usr/bin/env bash
# Runs every test: the unit tests on the in-memory desktop, the integration
# tests of the real program on Xvfb (with and without a window manager), the
# Debian package (built, checked by lintian, extracted and run), the tests
# again built with AddressSanitizer and UndefinedBehaviorSanitizer, the
# Windows tests (scripts/test-windows.sh), and a short run of each fuzz
# target. Installs what it needs first.
#
# Meanwhile, from the start, the desktop and sound tests run on Debian 13
# in a root of its own (scripts/release-root-test.sh trixie); their counts
# join the others' at the end, their log is build/debian13.log.
#
# Environment: FUZZ_SECONDS (default 30 per target; 0 skips the fuzzers),
# DEBIAN13=0 leaves the Debian 13 stage out.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

scripts/install-deps.sh test || exit 1

# Debian 13's stage works in a folder of its own under /var/tmp and needs
# only the committed tree: it starts first and runs beside the rest.
debian13_pid=""
debian13_log=$root/build/debian13.log
if [ "${DEBIAN13:-1}" != 0 ]; then
  echo "== Debian 13 desktops, in the background (log: build/debian13.log)"
  mkdir -p build
  scripts/release-root-test.sh trixie >"$debian13_log" 2>&1 </dev/null &
  debian13_pid=$!
fi

# The first program that uses fonts on a fresh machine (openbox, FLTK)
# builds fontconfig's cache first, which can take long; build it now, so
# that no X11 test pays for it while it waits for a window.
echo "== font cache"
fc-cache || echo "fc-cache failed; the first X11 tests will build the cache" >&2

jobs=$(nproc)
passed=0
failed=0
failures=()

source scripts/ctest-count.sh

build_tree() {
  local build=$1; shift
  cmake -S . -B "$build" "$@" >/dev/null && cmake --build "$build" -j"$jobs"
}

echo "== build"
if build_tree build -DCMAKE_BUILD_TYPE=RelWithDebInfo; then
  echo "== tests"
  count_ctest build ctest --test-dir build --output-on-failure --timeout 600
else
  failed=$((failed + 1)); failures+=("build failed")
fi

echo "== Debian package"
if scripts/package.sh && scripts/check-package.sh "$(ls -t dist/quorvel_*_*.deb | head -1)"; then
  passed=$((passed + 1))
else
  failed=$((failed + 1)); failures+=("Debian package")
fi

echo "== build with sanitizers"
export ASAN_OPTIONS="abort_on_error=0:detect_leaks=1"
export LSAN_OPTIONS="suppressions=$root/tests/sanitizer-suppressions.txt:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
if build_tree build-asan -DCMAKE_BUILD_TYPE=Debug -DQUORVEL_SANITIZE=ON -DQUORVEL_BENCH=OFF; then
  echo "== tests with sanitizers"
  count_ctest build-asan ctest --test-dir build-asan --output-on-failure --timeout 600 -LE nosan
else
  failed=$((failed + 1)); failures+=("sanitizer build failed")
fi
unset ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS

echo "== Windows programs and 32-bit unit tests"
log=$(mktemp)
scripts/test-windows.sh 2>&1 | tee "$log"
line=$(grep -E '^[0-9]+ passed, [0-9]+ failed$' "$log" | tail -1)
if [ -z "$line" ]; then
  failed=$((failed + 1)); failures+=("Windows tests reported nothing")
else
  windows_passed=${line%% passed*}
  windows_failed=$(sed -E 's/.* ([0-9]+) failed$/\1/' <<<"$line")
  passed=$((passed + windows_passed)); failed=$((failed + windows_failed))
  [ "$windows_failed" -eq 0 ] || failures+=("Windows: $windows_failed failed")
  while IFS= read -r line; do
    failures+=("  Windows: ${line#FAILED: }")
  done < <(grep -E '^FAILED: ' "$log")
fi
rm -f "$log"

fuzz_seconds=${FUZZ_SECONDS:-30}
if [ "$fuzz_seconds" -gt 0 ]; then
  echo "== fuzzers, ${fuzz_seconds}s each"
  if scripts/fuzz.sh "$fuzz_seconds"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1)); failures+=("fuzzers found a fault")
  fi
fi

# The Debian 13 stage's counts, from its closing lines ("N passed, M
# failed", each failure on a "FAILED: " line).
if [ -n "$debian13_pid" ]; then
  echo "== Debian 13 desktops (waiting for the stage begun at the start)"
  wait "$debian13_pid"
  tail -n 30 "$debian13_log"
  line=$(grep -E '^[0-9]+ passed, [0-9]+ failed$' "$debian13_log" | tail -1)
  if [ -z "$line" ]; then
    failed=$((failed + 1)); failures+=("Debian 13: the stage reported nothing (see build/debian13.log)")
  else
    stage_passed=${line%% passed*}
    stage_failed=$(sed -E 's/.* ([0-9]+) failed$/\1/' <<<"$line")
    passed=$((passed + stage_passed)); failed=$((failed + stage_failed))
    while IFS= read -r line; do
      failures+=("Debian 13: ${line#FAILED: }")
    done < <(grep -E '^FAILED: ' "$debian13_log")
  fi
fi

echo
[ ${#failures[@]} -eq 0 ] || printf 'FAILED: %s\n' "${failures[@]}"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
