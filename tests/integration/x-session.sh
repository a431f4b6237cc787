# Sourced by with-x.sh, with-two-monitors.sh and with-desktop.sh: a private X server, and
# openbox on it when asked, for one command.
#
# start_x_server SERVER [ARG...] starts the server (it must take
# -displayfd), exports DISPLAY once it takes clients, and has everything
# started here stopped when the calling script ends, however it ends.
# start_openbox starts openbox and returns once it manages windows; when
# openbox does not come within WITH_X_WM_SECONDS (300 by default) it ends
# the calling script with status 2, saying what it waited for. Another
# manager is waited for the same way: start it (wm_pid, wm_started, wm_name,
# wm_log), then wait_for_wm on wm_checks_in and on probe_window_until.

workdir=$(mktemp -d "${TMPDIR:-/tmp}/x-session.XXXXXX") || exit 2
server_pid=""
wm_pid=""
probe_pid=""
compositor_pid=""

stop_x_session() {
    [ -n "$compositor_pid" ] && kill "$compositor_pid" 2>/dev/null && wait "$compositor_pid" 2>/dev/null
    [ -n "$probe_pid" ] && kill "$probe_pid" 2>/dev/null && wait "$probe_pid" 2>/dev/null
    [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null && wait "$wm_pid" 2>/dev/null
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
    rm -rf "$workdir"
}
trap stop_x_session EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

# The server picks a free display number and writes it to the pipe given
# by -displayfd once it is ready for clients.
start_x_server() {
    local server=$1
    mkfifo "$workdir/displayfd"
    "$@" -displayfd 3 -nolisten tcp 3>"$workdir/displayfd" >"$workdir/server.log" 2>&1 &
    server_pid=$!
    local number=""
    read -r number <"$workdir/displayfd" || true
    if [ -z "$number" ]; then
        echo "${0##*/}: $server did not start:" >&2
        cat "$workdir/server.log" >&2
        exit 2
    fi
    DISPLAY=":$number"
    export DISPLAY
}

# Waits until `check` succeeds; gives up when openbox has ended or the
# window manager's deadline has passed, saying what it waited for.
# wm_name and wm_log name the manager and its log in what is said.
wm_deadline_seconds=${WITH_X_WM_SECONDS:-300}
wm_name=openbox
wm_log="$workdir/openbox.log"
wait_for_wm() {
    local what=$1; shift
    until "$@"; do
        if ! kill -0 "$wm_pid" 2>/dev/null; then
            echo "${0##*/}: $wm_name ended before $what:" >&2
            cat "$wm_log" >&2
            exit 2
        fi
        if [ $(( $(date +%s) - wm_started )) -ge "$wm_deadline_seconds" ]; then
            echo "${0##*/}: waited ${wm_deadline_seconds} s on $DISPLAY for $what; it did not come:" >&2
            cat "$wm_log" >&2
            exit 2
        fi
        sleep 0.05
    done
}

wm_checks_in() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
probe_is_framed() { xprop -name with-x-ready _NET_FRAME_EXTENTS 2>/dev/null | grep -q '='; }
window_is_gone() { ! xprop -name "$1" WM_NAME >/dev/null 2>&1; }

# probe_window_until TITLE SECONDS CHECK [ARG...]: shows a small window
# titled TITLE until CHECK succeeds, then closes it. A manager may lose a
# window mapped while it starts (it never answers it), so a try that CHECK
# does not see answered within SECONDS is closed and fails, for the caller's
# wait to make again.
probe_window_until() {
    local title=$1 patience=$2 shown
    shift 2
    xlogo -geometry 16x16+0+0 -title "$title" >>"$workdir/probe.log" 2>&1 &
    probe_pid=$!
    shown=$(date +%s)
    while ! "$@"; do
        if [ $(( $(date +%s) - shown )) -ge "$patience" ] || ! kill -0 "$probe_pid" 2>/dev/null; then
            close_probe_window
            return 1
        fi
        sleep 0.05
    done
    close_probe_window
}
close_probe_window() {
    kill "$probe_pid" 2>/dev/null; wait "$probe_pid" 2>/dev/null; probe_pid=""
    return 0
}

# Shows a small window and waits until openbox frames it; then closes it.
probe_manages_a_window() { probe_window_until with-x-ready 3 probe_is_framed; }

start_openbox() {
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
    wait_for_wm "the window titled with-x-ready to go" window_is_gone with-x-ready
}

# picom with its XRender backend, which needs no GL: the one that runs on
# Xvfb, in picom's newer code (--experimental-backends). With the older
# one, picom 9.1 leaves its wallpaper unpainted (black) beneath a window
# with an alpha channel; windows below show through in both. No shadows
# or fading: what shows is the windows themselves. From picom 10 on the
# newer code is the only one, and the switch is refused.
start_compositor() {
    picom_backends=--experimental-backends
    [ "$(picom --version | sed -n 's/^v\{0,1\}\([0-9]*\).*/\1/p')" -ge 10 ] 2>/dev/null && picom_backends=""
    # $picom_backends unquoted: nothing at all when empty.
    picom $picom_backends --backend xrender --no-fading-openclose \
        >>"$workdir/picom.log" 2>&1 &
    compositor_pid=$!
}
