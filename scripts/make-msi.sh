#!/usr/bin/env bash
# Builds a Windows installer (MSI) of one quorvel.exe with wixl (msitools):
#   make-msi.sh x86|x64 VERSION QUORVEL.EXE ICON.ICO OUT.msi
# packaging/quorvel.wxs says what it installs: per user, under
# %LOCALAPPDATA%\Programs\Quorvel, with a Start menu shortcut.
set -euo pipefail
[ $# -eq 5 ] || { echo "usage: $0 x86|x64 VERSION QUORVEL.EXE ICON.ICO OUT.msi" >&2; exit 2; }
arch=$1 version=$2 exe=$3 icon=$4 out=$5
here=$(cd "$(dirname "$0")/.." && pwd)
out=$(cd "$(dirname "$out")" && pwd)/$(basename "$out")
# wixl takes the files by names relative to the folder it runs in.
stage=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-msi.XXXXXX")
trap 'rm -rf "$stage"' EXIT
cp "$exe" "$stage/quorvel.exe"
cp "$icon" "$stage/quorvel.ico"
(cd "$stage" && wixl -a "$arch" -D Version="$version" -D Exe=quorvel.exe -D Icon=quorvel.ico -o "$out" \
  "$here/packaging/quorvel.wxs")
