#!/bin/sh
# with-x.sh [--wm] COMMAND [ARG...]
#
# Runs COMMAND on a private X server: Xvfb on a free display number, screen
# 1024x768x24, no TCP. With --wm, openbox manages the windows first (the
# script waits until it has taken over the screen and frames a window of
# its own: up to WITH_X_WM_SECONDS, 300 by default). DISPLAY is exported to
# the command; the server and the window manager are stopped when the
# script ends, however it ends. The exit status is the command's.
set -u

with_wm=0
if [ "${1:-}" = "--wm" ]; then
    with_wm=1
    shift
fi
if [ $# -eq 0 ]; then
    echo "usage: $0 [--wm] COMMAND [ARG...]" >&2
    exit 2
fi

workdir=$(mktemp -d "${TMPDIR:-/tmp}/with-x.XXXXXX") || exit 2
xvfb_pid=""
wm_pid=""
probe_pid=""

cleanup() {
    [ -n "$probe_pid" ] && kill "$probe_pid" 2>/dev/null && wait "$probe_pid" 2>/dev/null
    [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null && wait "$wm_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    rm -rf "$workdir"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

# Xvfb picks a free display number and writes it to the pipe given by
# -displayfd once it is ready for clients.
mkfifo "$workdir/displayfd"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$workdir/displayfd" \
    >"$workdir/xvfb.log" 2>&1 &
xvfb_pid=$!
number=""
read -r number <"$workdir/displayfd" || true
if [ -z "$number" ]; then
    echo "with-x.sh: Xvfb did not start:" >&2
    cat "$workdir/xvfb.log" >&2
    exit 2
fi
DISPLAY=":$number"
export DISPLAY

. "$(dirname "$0")/openbox-ready.sh"

if [ "$with_wm" -eq 1 ]; then
    start_openbox
fi

"$@"
status=$?
exit "$status"
