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

# Waits until `check` succeeds; gives up when openbox has ended or the
# window manager's deadline has passed, saying what it waited for.
wm_deadline_seconds=${WITH_X_WM_SECONDS:-300}
wait_for_wm() {
    local what=$1; shift
    until "$@"; do
        if ! kill -0 "$wm_pid" 2>/dev/null; then
            echo "with-x.sh: openbox ended before $what:" >&2
            cat "$workdir/openbox.log" >&2
            exit 2
        fi
        if [ $(( $(date +%s) - wm_started )) -ge "$wm_deadline_seconds" ]; then
            echo "with-x.sh: waited ${wm_deadline_seconds} s on $DISPLAY for $what; it did not come:" >&2
            cat "$workdir/openbox.log" >&2
            exit 2
        fi
        sleep 0.05
    done
}

wm_checks_in() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
probe_is_framed() { xprop -name with-x-ready _NET_FRAME_EXTENTS 2>/dev/null | grep -q '='; }
probe_is_gone() { ! xprop -name with-x-ready WM_NAME >/dev/null 2>&1; }

# Shows a small window and waits until openbox frames it; then closes it.
# openbox may lose a window mapped while it starts (it never frames it),
# so a try that it does not answer within 3 s is closed and made again.
probe_manages_a_window() {
    local shown
    xlogo -geometry 16x16+0+0 -title with-x-ready >>"$workdir/probe.log" 2>&1 &
    probe_pid=$!
    shown=$(date +%s)
    while ! probe_is_framed; do
        if [ $(( $(date +%s) - shown )) -ge 3 ] || ! kill -0 "$probe_pid" 2>/dev/null; then
            kill "$probe_pid" 2>/dev/null; wait "$probe_pid" 2>/dev/null; probe_pid=""
            return 1
        fi
        sleep 0.05
    done
    kill "$probe_pid" 2>/dev/null; wait "$probe_pid" 2>/dev/null; probe_pid=""
    return 0
}

if [ "$with_wm" -eq 1 ]; then
    # openbox names its check window on the root early in its start, before
    # it has loaded its theme and fonts and before it answers any window. On
    # a cold machine the rest of the start can take long, and a loaded
    # machine stretches it further. So the waits are for states: the check
    # window, then a window of ours that openbox frames (and that goes again
    # before the command starts), with a deadline only against a manager
    # that hangs.
    # A busy server may turn openbox's first connection away; it ends then,
    # and is started again (up to three times).
    wm_started=$(date +%s)
    for wm_try in 1 2 3; do
        openbox --sm-disable >>"$workdir/openbox.log" 2>&1 &
        wm_pid=$!
        until wm_checks_in || ! kill -0 "$wm_pid" 2>/dev/null ||
            [ $(( $(date +%s) - wm_started )) -ge "$wm_deadline_seconds" ]; do
            sleep 0.05
        done
        if wm_checks_in || kill -0 "$wm_pid" 2>/dev/null; then break; fi
        wait "$wm_pid" 2>/dev/null
        sleep 0.5
    done
    wait_for_wm "openbox to set _NET_SUPPORTING_WM_CHECK on the root window" wm_checks_in
    wait_for_wm "openbox to frame a window (_NET_FRAME_EXTENTS on a window titled with-x-ready)" \
        probe_manages_a_window
    wait_for_wm "the window titled with-x-ready to go" probe_is_gone
fi

"$@"
status=$?
exit "$status"
