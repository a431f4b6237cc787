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

. "$(dirname "$0")/x-session.sh"
start_x_server Xvfb -screen 0 1024x768x24
[ "$with_wm" -eq 0 ] || start_openbox

"$@"
status=$?
exit "$status"
