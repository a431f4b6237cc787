#!/bin/sh
# with-x.sh [--wm] COMMAND [ARG...]
#
# Runs COMMAND on a private X server: Xvfb on a free display number, screen
# 1024x768x24, no TCP. With --wm, openbox manages the windows first (the
# script waits until it has taken over the screen: up to WITH_X_WM_SECONDS,
# 300 by default). DISPLAY is exported to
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

cleanup() {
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

if [ "$with_wm" -eq 1 ]; then
    # openbox names its check window on the root once it manages the screen.
    # Its first start on a cold machine builds the font cache first, which
    # can take long; a loaded machine stretches it further. So the wait is
    # for that state, with a deadline only against a manager that hangs.
    openbox --sm-disable >"$workdir/openbox.log" 2>&1 &
    wm_pid=$!
    wm_deadline_seconds=${WITH_X_WM_SECONDS:-300}
    started=$(date +%s)
    until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
        if ! kill -0 "$wm_pid" 2>/dev/null; then
            echo "with-x.sh: openbox ended before it set _NET_SUPPORTING_WM_CHECK on the root window:" >&2
            cat "$workdir/openbox.log" >&2
            exit 2
        fi
        if [ $(( $(date +%s) - started )) -ge "$wm_deadline_seconds" ]; then
            echo "with-x.sh: waited ${wm_deadline_seconds} s for openbox to set _NET_SUPPORTING_WM_CHECK on the root window of $DISPLAY; it did not:" >&2
            cat "$workdir/openbox.log" >&2
            exit 2
        fi
        sleep 0.05
    done
fi

"$@"
status=$?
exit "$status"
