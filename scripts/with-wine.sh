#!/usr/bin/env bash
# Runs a command with a fresh 64-bit Wine prefix in a temporary folder:
#   with-wine.sh COMMAND [ARGS...]
# The command sees WINEPREFIX, WINEARCH=win64, WINEDEBUG=-all and QUORVEL_WINE
# (the 64-bit loader, /usr/lib/wine/wine64: the `wine` wrapper would prefer a
# 32-bit loader, which cannot run on every machine). This script starts the
# prefix's wineserver and stops that one server, and only it, however the
# command ends; then the prefix is removed. The command's status is returned.
set -uo pipefail

wine_dir=/usr/lib/wine
export QUORVEL_WINE=$wine_dir/wine64
wineserver=$wine_dir/wineserver64
[ -x "$wineserver" ] || wineserver=$wine_dir/wineserver
for tool in "$QUORVEL_WINE" "$wineserver"; do
  [ -x "$tool" ] || { echo "with-wine.sh: $tool is missing (scripts/install-deps.sh test installs wine64)" >&2; exit 2; }
done

root=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-wine.XXXXXX")
export WINEPREFIX=$root/prefix WINEARCH=win64 WINEDEBUG=-all
# No Mono or Gecko: the prefix is made without asking to download them.
export WINEDLLOVERRIDES="mscoree,mshtml=${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"

stop() {
  # -k ends the wineserver of this WINEPREFIX and the Wine processes on it.
  "$wineserver" -k 2>/dev/null
  rm -rf "$root"
}
trap stop EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

# A persistent server: it stays up between the command's Wine processes, so
# each does not pay for starting one. Should this script be killed before it
# can stop the server, the server still ends two minutes after its last
# Wine process.
mkdir -p "$WINEPREFIX"
"$wineserver" -p120 || { echo "with-wine.sh: wineserver did not start" >&2; exit 2; }
started=$(date +%s%N)
if ! "$QUORVEL_WINE" wineboot --init >/dev/null 2>&1; then
  echo "with-wine.sh: making the Wine prefix failed" >&2
  exit 2
fi
[ -z "${QUORVEL_WINE_TIMING:-}" ] ||
  echo "with-wine.sh: prefix made in $((($(date +%s%N) - started) / 1000000)) ms" >&2

"$@"
status=$?
exit $status
