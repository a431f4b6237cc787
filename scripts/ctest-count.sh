# Sourced by scripts/test.sh and scripts/test-windows.sh: runs a ctest
# command line, shows its output and adds its counts to the caller's
# `passed`, `failed` and `failures`. Each failed test is named in
# `failures`, with the GoogleTest cases that failed in it and the first lines
# of their failures, so that the last lines of a long run say what failed.

count_ctest() {
  local what=$1; shift
  local log line total bad
  log=$(mktemp)
  "$@" 2>&1 | tee "$log"
  line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -1)
  if [ -z "$line" ]; then
    failed=$((failed + 1)); failures+=("$what: ctest ran nothing")
  else
    bad=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/' <<<"$line")
    total=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\2/' <<<"$line")
    passed=$((passed + total - bad)); failed=$((failed + bad))
    if [ "$bad" -ne 0 ]; then
      failures+=("$what: $bad failed")
      local name
      while IFS= read -r name; do
        failures+=("  $what: $name")
      done < <(sed -n '/^The following tests FAILED:/,/^$/{/^[[:space:]]\+[0-9]\+ - /p}' "$log" |
               sed -E 's/^[[:space:]]+//')
      # A ctest entry may run a whole GoogleTest program: its failed cases,
      # each with where it failed and how.
      local details detail
      details=$(gtest_failure_lines "$log")
      while IFS= read -r name; do
        failures+=("    $name")
        while IFS= read -r detail; do
          failures+=("      $detail")
        done < <(awk -F '\t' -v name="$name" '$1 == name { print $2 }' <<<"$details")
      done < <(grep -oE '\[  FAILED  \] [A-Za-z0-9_/]+\.[A-Za-z0-9_/.]+' "$log" | sed -E 's/^\[  FAILED  \] //' | sort -u)
    fi
  fi
  rm -f "$log"
}

# The first lines of the first two failures of every GoogleTest case in a
# log, as "Suite.Case<TAB>line": the file and line of the check (without
# its folder) and what it said, cut short; a case's whole output is in the
# log above.
gtest_failure_lines() {
  awk '
    /^\[ RUN      \] / { name = $4; blocks = 0; left = 0; next }
    /^\[  FAILED  \] |^\[       OK \] / { name = ""; left = 0; next }
    name != "" && /: Failure$/ { if (++blocks > 2) { left = 0; next } left = 6; sub(/^.*\//, "") }
    left > 0 && NF > 0 { print name "\t" substr($0, 1, 160); left-- }
  ' "$1"
}
