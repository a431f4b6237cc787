#!/usr/bin/env bash
# Builds the cow and starts it on the current X display. Arguments go to the
# program (try --help).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh build
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target quorvel
exec build/quorvel "$@"
