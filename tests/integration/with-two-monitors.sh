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

. "$(dirname "$0")/x-session.sh"
start_x_server Xephyr -screen 640x480 -screen 640x480 +xinerama -noreset
[ "$with_wm" -eq 0 ] || start_openbox

"$@"
exit $?
