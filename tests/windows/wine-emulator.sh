#!/usr/bin/env bash
# Runs a 64-bit Windows program under Wine for CMake and ctest (the cross
# build's emulator). Inside scripts/with-wine.sh it uses that prefix; on its
# own it makes a fresh one for this one program, which is slower.
here=$(dirname "$0")
if [ -n "${QUORVEL_WINE:-}" ] && [ -n "${WINEPREFIX:-}" ]; then
  exec "$QUORVEL_WINE" "$@"
fi
exec "$here/../../scripts/with-wine.sh" "$0" "$@"
