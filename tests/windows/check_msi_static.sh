#!/usr/bin/env bash
# Reads an installer back with msiinfo: built for the processor asked, per
# user without elevation, and with what the uninstall entry shows (name,
# version, publisher, icon) and the program and its shortcut.
#   check_msi_static.sh QUORVEL.msi Intel|x64 VERSION
set -uo pipefail
msi=$(realpath "$1") platform=$2 version=$3
failed=0
# msiinfo export writes the streams of binary columns (the icon) into the
# folder it runs in: a scratch one.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-msiinfo.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1
check() {  # check WHAT TEXT PATTERN
  if grep -qE -- "$3" <<<"$2"; then echo "ok: $1"; else echo "FAILED: $1 (no '$3')"; failed=1; fi
}
info=$(msiinfo suminfo "$msi" 2>/dev/null | tr -d '\r')
check "processor" "$info" "^Template: $platform;"
# Word count: 2 compressed, 8 no elevation (a per-user install).
check "per user, compressed" "$info" "^Source: 10 "
props=$(msiinfo export "$msi" Property | tr -d '\r')
check "name" "$props" $'^ProductName\tQuorvel$'
check "version" "$props" $'^ProductVersion\t'"$version"'$'
check "publisher" "$props" $'^Manufacturer\tZoriva$'
check "icon of the uninstall entry" "$props" $'^ARPPRODUCTICON\tquorvel.ico$'
check "no ALLUSERS (per user)" "$(grep -c '^ALLUSERS' <<<"$props")" '^0$'
check "icon stored" "$(msiinfo export "$msi" Icon | tr -d '\r')" $'^quorvel.ico\t'
dirs=$(msiinfo export "$msi" Directory | tr -d '\r')
check "under LocalAppDataFolder\\Programs\\Quorvel" "$dirs" $'^INSTALLDIR\tProgramsFolder\tQuorvel$'
check "Programs in LocalAppDataFolder" "$dirs" $'^ProgramsFolder\tLocalAppDataFolder\tPrograms$'
check "program file" "$(msiinfo export "$msi" File | tr -d '\r')" $'^quorvel.exe\t[^\t]+\tquorvel.exe\t'
check "Start menu shortcut" "$(msiinfo export "$msi" Shortcut | tr -d '\r')" $'^QuorvelShortcut\tProgramMenuFolder\tQuorvel\t'
exit $failed
