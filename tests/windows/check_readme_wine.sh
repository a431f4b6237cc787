#!/usr/bin/env bash
# Runs the README's commands for the Windows program under Wine as they are
# written, on the X display of the caller, in a HOME of its own (so the
# "own prefix" is a fresh ~/.wine that is removed at the end):
#   check_readme_wine.sh README.md SOURCE_DIR QUORVEL.EXE QUORVEL-x64.MSI
# The commands are the indented lines of the README's paragraph "Running it
# under Wine". They run in a scratch folder laid out as the source tree is
# after scripts/build-windows.sh and scripts/package.sh: the given program
# as build-win64/quorvel.exe, the installer in dist/, and the scripts. One
# that starts the program must show the cow's window ("Quorvel"), which is
# then ended; every other must succeed.
set -uo pipefail
readme=$1 root=$2 exe=$3 msi=$4

commands=$(awk '/^\*\*Running it under Wine\*\*/ { on = 1; next }
                on && /^\*\*/ { exit }
                on && /^    [^ ]/ { sub(/^    /, ""); print }' "$readme")
[ -n "$commands" ] || { echo "FAILED: no commands found in $readme"; exit 1; }

# A user's shell: no prefix of the test command's own (test-windows.sh runs
# the tests inside scripts/with-wine.sh).
unset WINEPREFIX WINEARCH WINEDLLOVERRIDES QUORVEL_WINE
home=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-readme-wine.XXXXXX")
export HOME=$home
wineserver=/usr/lib/wine/wineserver64
[ -x "$wineserver" ] || wineserver=/usr/lib/wine/wineserver
cleanup() {
  WINEPREFIX=$home/.wine "$wineserver" -k 2>/dev/null
  WINEPREFIX=$home/.wine "$wineserver" -w 2>/dev/null
  rm -rf "$home"
}
trap cleanup EXIT

tree=$home/tree
mkdir -p "$tree/build-win64" "$tree/dist"
cp "$exe" "$tree/build-win64/quorvel.exe"
cp "$msi" "$tree/dist/"
ln -s "$root/scripts" "$tree/scripts"
cd "$tree" || exit 2

failed=0
ok() { echo "ok: $1"; }
bad() { echo "FAILED: $1"; failed=1; }

# Starts a command that runs the cow, waits for its window (a new Wine
# prefix takes a while), then ends the command and what it started.
runs_the_cow() {
  if xdotool search --onlyvisible --name '^Quorvel$' >/dev/null 2>&1; then
    bad "a cow is shown before $1"
    return
  fi
  setsid bash -c "$1" >"$home/out.txt" 2>&1 &
  local leader=$!
  if xdotool search --sync --onlyvisible --name '^Quorvel$' >/dev/null 2>&1 &
     local searcher=$!
     for _ in $(seq 1500); do  # 300 s at most
       kill -0 "$searcher" 2>/dev/null || break
       kill -0 "$leader" 2>/dev/null || break
       sleep 0.2
     done
     ! kill -0 "$searcher" 2>/dev/null && wait "$searcher"; then
    ok "$1 shows the cow"
  else
    kill "$searcher" 2>/dev/null
    bad "$1 shows no cow: $(head -c 2000 "$home/out.txt")"
  fi
  kill -TERM -- -"$leader" 2>/dev/null
  wait "$leader" 2>/dev/null
  # The own prefix's programs (a throw-away prefix is ended by with-wine.sh).
  WINEPREFIX=$home/.wine "$wineserver" -k 2>/dev/null
  WINEPREFIX=$home/.wine "$wineserver" -w 2>/dev/null
}

while IFS= read -r command; do
  case "$command" in
    export\ *) eval "$command" && ok "$command" ;;
    *quorvel.exe*) runs_the_cow "$command" ;;
    *) if bash -c "$command" >"$home/out.txt" 2>&1; then ok "$command"; else bad "$command: $(head -c 2000 "$home/out.txt")"; fi ;;
  esac
done <<<"$commands"
exit $failed
