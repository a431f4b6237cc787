#!/bin/sh
# quorvel --autostart on|off with a temporary XDG_CONFIG_HOME (and with only
# HOME): the entry is written with the program's path and the options given,
# is a valid desktop entry, is reported, and is removed again.
#
# Usage: check_autostart.sh PROGRAM
set -eu
program=$1
fail() { echo "check_autostart: $*" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-autostart.XXXXXX")
trap 'rm -rf "$work"' EXIT

entry="$work/config/autostart/quorvel.desktop"
out=$(XDG_CONFIG_HOME="$work/config" "$program" --speed 6 --autostart on --no-sound) || fail "on failed: $out"
[ "$out" = "autostart on: wrote $entry" ] || fail "unexpected report: $out"
[ -f "$entry" ] || fail "no entry at $entry"
exec_line=$(grep '^Exec=' "$entry")
real=$(readlink -f "$program")
[ "$exec_line" = "Exec=$real --speed 6 --no-sound" ] || fail "unexpected $exec_line"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$entry" || fail "desktop-file-validate rejects the entry"
fi

out=$(XDG_CONFIG_HOME="$work/config" "$program" --autostart off) || fail "off failed: $out"
[ "$out" = "autostart off: removed $entry" ] || fail "unexpected report: $out"
[ ! -e "$entry" ] || fail "the entry is still there"

# Without XDG_CONFIG_HOME the entry goes under HOME/.config.
out=$(env -u XDG_CONFIG_HOME HOME="$work/home" "$program" --autostart on) || fail "on with HOME failed: $out"
[ -f "$work/home/.config/autostart/quorvel.desktop" ] || fail "no entry under HOME: $out"

# A wrong value is refused with status 2 and writes nothing.
status=0
XDG_CONFIG_HOME="$work/other" "$program" --autostart maybe 2>/dev/null || status=$?
[ "$status" -eq 2 ] || fail "--autostart maybe ended with $status, not 2"
[ ! -e "$work/other" ] || fail "a refused command line wrote something"
echo "autostart checked"
