#!/bin/bash
# with-desktop.sh DESKTOP COMMAND [ARG...]
#
# Runs COMMAND on a private Xvfb (a free display number, 1024x768x24, no
# TCP) under one of the window managers people run, from Debian's packages:
#   xfwm4    xfwm4 with its compositor
#   marco    marco with its compositor
#   mutter   mutter --x11 --replace (it always composites)
#   kwin     kwin_x11 with compositing (OpenGL on Mesa's software renderer)
#   i3       i3 with a smallest configuration of ours (no bar)
# The manager runs in a session bus and with HOME and the XDG folders of
# this run's own, so that tests beside it share nothing. COMMAND starts
# once the manager has named itself on the root window
# (_NET_SUPPORTING_WM_CHECK) and has taken on a window of ours (WM_STATE on
# it: every manager sets it once it manages a window); COMMAND itself waits
# for the composited ones to own _NET_WM_CM_S0. Waits are for those states,
# with a deadline of WITH_X_WM_SECONDS (300 by default) only against a
# manager that hangs.
# QUORVEL_DESKTOP names the desktop to COMMAND. Everything started here is
# stopped when the script ends, however it ends; the exit status is
# COMMAND's.
set -u

if [ $# -lt 2 ]; then
    echo "usage: $0 xfwm4|marco|mutter|kwin|i3 COMMAND [ARG...]" >&2
    exit 2
fi
desktop=$1
shift
# A session bus of this run's own for the manager and the command, ended
# with them.
if [ -z "${WITH_DESKTOP_BUS:-}" ]; then
    WITH_DESKTOP_BUS=1 exec dbus-run-session -- "$0" "$desktop" "$@"
fi

. "$(dirname "$0")/x-session.sh"

# A home and XDG folders of this run's own: the managers write their
# settings and caches there, and read no one else's.
export HOME="$workdir/home" XDG_CONFIG_HOME="$workdir/home/.config" XDG_CACHE_HOME="$workdir/home/.cache"
export XDG_DATA_HOME="$workdir/home/.local/share" XDG_RUNTIME_DIR="$workdir/run"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 0700 "$XDG_RUNTIME_DIR"
export QUORVEL_DESKTOP=$desktop
# No accessibility bus to look for, and GTK programs draw without GL.
export NO_AT_BRIDGE=1 GDK_GL=disable GSK_RENDERER=cairo LIBGL_ALWAYS_SOFTWARE=1

start_x_server Xvfb -screen 0 1024x768x24 +extension GLX
# The services the bus starts for the manager (KWin's) find the display.
dbus-update-activation-environment DISPLAY HOME XDG_CONFIG_HOME XDG_CACHE_HOME XDG_DATA_HOME XDG_RUNTIME_DIR \
    >>"$workdir/bus.log" 2>&1

has_wm_state() { xprop -name with-desktop-ready WM_STATE 2>/dev/null | grep -q 'window state'; }

# Shows a small window until the manager manages it (WM_STATE on it),
# trying again after 5 s.
probe_is_managed() { probe_window_until with-desktop-ready 5 has_wm_state; }

case "$desktop" in
    xfwm4)
        # The compositor is on by default; the option makes it so whatever
        # xfconf may have stored.
        wm_command=(xfwm4 --compositor=on --replace --sm-client-disable) ;;
    marco)
        # Off by default: the setting (kept in memory without dconf) and the
        # option both turn it on.
        gsettings set org.mate.Marco.general compositing-manager true 2>/dev/null
        wm_command=(marco --composite --replace --no-force-fullscreen) ;;
    mutter) wm_command=(mutter --x11 --replace --sm-disable) ;;
    kwin) wm_command=(kwin_x11 --replace) ;;
    i3)
        mkdir -p "$XDG_CONFIG_HOME/i3"
        cat >"$XDG_CONFIG_HOME/i3/config" <<'I3'
# i3 config file (v4)
# The smallest configuration: no bar, no keys of the user's, a font that is
# always there. (Without the line above i3 takes it for an old one.)
font pango:DejaVu Sans 9
focus_follows_mouse no
I3
        wm_command=(i3 -c "$XDG_CONFIG_HOME/i3/config") ;;
    *) echo "${0##*/}: unknown desktop '$desktop'" >&2; exit 2 ;;
esac

wm_name=$desktop wm_log="$workdir/$desktop.log"  # named in x-session.sh's waits
wm_started=$(date +%s)
"${wm_command[@]}" >>"$wm_log" 2>&1 &
wm_pid=$!
wait_for_wm "$desktop to set _NET_SUPPORTING_WM_CHECK on the root window" wm_checks_in
wait_for_wm "$desktop to manage a window (WM_STATE on a window titled with-desktop-ready)" probe_is_managed
wait_for_wm "the window titled with-desktop-ready to go" window_is_gone with-desktop-ready
"$@"
exit $?
