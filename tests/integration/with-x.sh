#!/bin/sh
# with-x.sh [--wm] [--compositor] COMMAND [ARG...]
#
# Runs COMMAND on a private X server: Xvfb on a free display number, screen
# 1024x768x24, no TCP. With --wm, openbox manages the windows first (the
# script waits until it has taken over the screen and frames a window of
# its own: up to WITH_X_WM_SECONDS, 300 by default). With --compositor, the
# compositing manager picom puts the screen together; the command waits
# for it (it owns the _NET_WM_CM_S0 selection once it runs). DISPLAY is
# exported to the command; the server, the window manager and the
# compositor are stopped when the script ends, however it ends. The exit
# status is the command's.
set -u

with_wm=0
with_compositor=0
while :; do
    case "${1:-}" in
        --wm) with_wm=1 ;;
        --compositor) with_compositor=1 ;;
        *) break ;;
    esac
    shift
done
if [ $# -eq 0 ]; then
    echo "usage: $0 [--wm] [--compositor] COMMAND [ARG...]" >&2
    exit 2
fi

. "$(dirname "$0")/x-session.sh"
start_x_server Xvfb -screen 0 1024x768x24
[ "$with_wm" -eq 0 ] || start_openbox
[ "$with_compositor" -eq 0 ] || start_compositor

"$@"
status=$?
exit "$status"
