#!/bin/bash
# Runs a command on an X server whose screen spans two monitors of which
# RandR reports one: Xephyr with two screens joined by Xinerama, 640x480
# each, side by side (a 1280x480 root), inside the display this script is
# started on (run it through with-x.sh). RandR's monitor list then holds
# only the left one, so the cow's screen is 640x480 while the root is
# 1280x480. Xvfb alone cannot do this: its RandR always reports one monitor
# covering the whole screen and ignores `xrandr --setmonitor`.
#   with-two-monitors.sh [--wm] COMMAND [ARG...]
set -u

with_wm=0
if [ "${1:-}" = "--wm" ]; then
    with_wm=1
    shift
fi

workdir=$(mktemp -d "${TMPDIR:-/tmp}/with-two-monitors.XXXXXX") || exit 2
server_pid=""
wm_pid=""
probe_pid=""
cleanup() {
    [ -n "$probe_pid" ] && kill "$probe_pid" 2>/dev/null && wait "$probe_pid" 2>/dev/null
    [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null && wait "$wm_pid" 2>/dev/null
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
    rm -rf "$workdir"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

mkfifo "$workdir/displayfd"
Xephyr -displayfd 3 -screen 640x480 -screen 640x480 +xinerama -nolisten tcp -noreset \
    3>"$workdir/displayfd" >"$workdir/xephyr.log" 2>&1 &
server_pid=$!
number=""
read -r number <"$workdir/displayfd" || true
if [ -z "$number" ]; then
    echo "with-two-monitors.sh: Xephyr did not start:" >&2
    cat "$workdir/xephyr.log" >&2
    exit 2
fi
DISPLAY=":$number"
export DISPLAY

. "$(dirname "$0")/openbox-ready.sh"

if [ "$with_wm" -eq 1 ]; then
    start_openbox
fi

"$@"
exit $?
