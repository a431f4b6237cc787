#!/usr/bin/env bash
# Installs the 64-bit installer under Wine (inside scripts/with-wine.sh, on
# an X display) as a user would, quietly, and removes it again:
#   check_msi_install.sh QUORVEL-x64.msi VERSION
# After msiexec /i: the program in %LOCALAPPDATA%\Programs\Quorvel, the
# Start menu shortcut, the uninstall entry (Wine keeps it under HKLM even
# for a per-user install; Windows under HKCU), and the program starts and
# walks. After msiexec /x: all of them gone.
set -uo pipefail
msi=$1 version=$2
wine=$QUORVEL_WINE
user=$(id -un)
profile="$WINEPREFIX/drive_c/users/$user"
program="$profile/AppData/Local/Programs/Quorvel/quorvel.exe"
shortcut="$profile/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Quorvel.lnk"
failed=0
ok() { echo "ok: $1"; }
bad() { echo "FAILED: $1"; failed=1; }
expect() { if eval "$2"; then ok "$1"; else bad "$1"; fi; }
uninstall_entry() {
  for hive in HKCU HKLM; do
    "$wine" reg query "$hive\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall" /s 2>/dev/null | tr -d '\r'
  done | grep -A40 -E "DisplayName +REG_SZ +Quorvel$" | head -40
}

expect "msiexec /i succeeds" '"$wine" msiexec /i "$msi" /qn'
expect "the program is installed" '[ -f "$program" ]'
expect "the Start menu shortcut is there" '[ -f "$shortcut" ]'
entry=$(uninstall_entry)
expect "uninstall entry with the version" 'grep -qE "DisplayVersion +REG_SZ +$version$" <<<"$entry"'
expect "uninstall entry with the publisher" 'grep -qE "Publisher +REG_SZ +Zoriva$" <<<"$entry"'

# The installed program starts and takes its first steps.
trace=$(mktemp)
"$wine" "$program" --no-sound --trace 2>"$trace" &
cow=$!
walked=0
for _ in $(seq 600); do  # 120 s at most: a first start under Wine is slow
  if grep -q "^tick=2 " "$trace"; then walked=1; break; fi
  kill -0 "$cow" 2>/dev/null || break
  sleep 0.2
done
kill "$cow" 2>/dev/null
wait "$cow" 2>/dev/null
expect "the installed program starts and walks" '[ "$walked" -eq 1 ]'
rm -f "$trace"

expect "msiexec /x succeeds" '"$wine" msiexec /x "$msi" /qn'
expect "the program is gone" '[ ! -e "$program" ]'
expect "its folder is gone" '[ ! -e "$(dirname "$program")" ]'
expect "the shortcut is gone" '[ ! -e "$shortcut" ]'
expect "the uninstall entry is gone" '[ -z "$(uninstall_entry)" ]'
exit $failed
