#!/bin/bash
# with-sway.sh [--scale N] [--weston] COMMAND [ARG...]
#
# Runs COMMAND beside a private headless Wayland desktop with XWayland:
# sway (1024x768, its IPC socket in SWAYSOCK), or with --weston, weston's
# headless backend (a desktop that shows the cow no windows). --scale N
# gives sway's output the scale N.
#
# sway refuses to run as root. Run as root (as on CI), the script makes an
# unprivileged user of its own for the desktop (and removes it at the end);
# otherwise the desktop runs as the calling user. COMMAND itself runs as the
# desktop's user beside sway (the program trusts only its own user's sway
# socket), as the caller beside weston, with WAYLAND_DISPLAY, XDG_RUNTIME_DIR (the desktop user's, mode
# 0700), DISPLAY (XWayland's) and SWAYSOCK exported; it starts clients
# inside the desktop with `swaymsg exec` (or run-in-desktop, below). The
# desktop and all it started are stopped when the script ends, however it
# ends. Waits are for states, each up to WITH_SWAY_SECONDS (300 by default).
# The exit status is the command's; 2 when the desktop does not start.
set -u

scale=1
compositor=sway
while [ $# -gt 0 ]; do
    case "$1" in
    --scale) scale=$2; shift 2 ;;
    --weston) compositor=weston; shift ;;
    *) break ;;
    esac
done
if [ $# -eq 0 ]; then
    echo "usage: $0 [--scale N] [--weston] COMMAND [ARG...]" >&2
    exit 2
fi

deadline_seconds=${WITH_SWAY_SECONDS:-300}
workdir=$(mktemp -d "${TMPDIR:-/tmp}/with-sway.XXXXXX") || exit 2
chmod 0755 "$workdir"
desktop_user=""
desktop_pid=""
own_user=0
users_lock=/tmp/quorvel-wayland-users.lock

stop_desktop() {
    if [ -n "$desktop_pid" ]; then
        kill "$desktop_pid" 2>/dev/null
        wait "$desktop_pid" 2>/dev/null
    fi
    if [ "$own_user" -eq 1 ]; then
        # Whatever the desktop started (clients, XWayland) ran as this
        # session's own user.
        pkill -KILL -u "$desktop_user" 2>/dev/null
        for _ in $(seq 50); do pgrep -u "$desktop_user" >/dev/null || break; sleep 0.1; done
        flock "$users_lock" userdel "$desktop_user" 2>/dev/null
    fi
    rm -rf "$workdir"
}
trap stop_desktop EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

fail() {
    echo "${0##*/}: $*" >&2
    [ -f "$workdir/desktop.log" ] && tail -n 40 "$workdir/desktop.log" >&2
    exit 2
}

# The desktop's user: the caller, or (as root) one made for this session.
# useradd and userdel lock the user database; sessions side by side take
# turns.
if [ "$(id -u)" -eq 0 ]; then
    desktop_user="qvwl-$$-$RANDOM"
    flock "$users_lock" useradd --no-create-home --home-dir "$workdir/home" --shell /usr/sbin/nologin \
        --user-group "$desktop_user" || fail "cannot create the user $desktop_user"
    own_user=1
    # XWayland, started by that user, makes its socket here.
    mkdir -p /tmp/.X11-unix && chmod 1777 /tmp/.X11-unix
else
    desktop_user=$(id -un)
fi

# Runs `env ARG...` as the desktop's user, in place of the calling shell:
# started with & it leaves the desktop's own pid in $!, to be stopped by it
# (setpriv execs the program, where runuser would stay its parent).
exec_as_desktop_user() {
    if [ "$own_user" -eq 1 ]; then
        exec setpriv --reuid="$desktop_user" --regid="$desktop_user" --clear-groups -- env "$@"
    fi
    exec env "$@"
}
as_desktop_user() { (exec_as_desktop_user "$@"); }

export XDG_RUNTIME_DIR="$workdir/runtime"
mkdir -p "$XDG_RUNTIME_DIR" "$workdir/home/.config"
chmod 0700 "$XDG_RUNTIME_DIR"
[ "$own_user" -eq 1 ] && chown -R "$desktop_user:$desktop_user" "$XDG_RUNTIME_DIR" "$workdir/home"
desktop_env=(HOME="$workdir/home" XDG_RUNTIME_DIR="$XDG_RUNTIME_DIR" XDG_CONFIG_HOME="$workdir/home/.config"
    PATH="$PATH" LANG=C.UTF-8)

started=$(date +%s)
# Waits until `check` succeeds, or fails saying what it waited for.
wait_for() {
    local what=$1; shift
    until "$@"; do
        kill -0 "$desktop_pid" 2>/dev/null || fail "$compositor ended before $what"
        [ $(( $(date +%s) - started )) -lt "$deadline_seconds" ] ||
            fail "waited $deadline_seconds s for $what; it did not come"
        sleep 0.05
    done
}

wayland_socket_is_there() { [ -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" ]; }
# The X display XWayland serves, once it answers. XWayland lets in only
# its own user's clients: its user lets in the caller too.
xwayland_answers() {
    local display
    display=$(xwayland_display) && [ -n "$display" ] || return 1
    if [ "$own_user" -eq 1 ]; then
        as_desktop_user DISPLAY="$display" xhost "+si:localuser:$(id -un)" >/dev/null 2>&1 || return 1
    fi
    DISPLAY=$display xdpyinfo >/dev/null 2>&1 || return 1
    DISPLAY=$display
}

export WAYLAND_DISPLAY=wayland-quorvel
if [ "$compositor" = sway ]; then
    export SWAYSOCK="$XDG_RUNTIME_DIR/sway-ipc.sock"
    cat >"$workdir/home/.config/sway.conf" <<EOF
xwayland force
output HEADLESS-1 mode 1024x768 position 0 0 scale $scale
output HEADLESS-1 bg #3f3f3f solid_color
default_border normal
default_floating_border normal
focus_follows_mouse no
EOF
    [ "$own_user" -eq 1 ] && chown "$desktop_user" "$workdir/home/.config/sway.conf"
    exec_as_desktop_user "${desktop_env[@]}" WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
        WLR_HEADLESS_OUTPUTS=1 SWAYSOCK="$SWAYSOCK" \
        sway --config "$workdir/home/.config/sway.conf" --unsupported-gpu >"$workdir/desktop.log" 2>&1 &
    desktop_pid=$!
    # sway names its Wayland socket itself (wayland-1, ...): the first one
    # that appears in the runtime folder.
    find_wayland_socket() {
        local socket
        socket=$(find "$XDG_RUNTIME_DIR" -maxdepth 1 -type s -name 'wayland-*' | head -n1)
        [ -n "$socket" ] || return 1
        WAYLAND_DISPLAY=${socket##*/}
    }
    wait_for "sway's Wayland socket in $XDG_RUNTIME_DIR" find_wayland_socket
    sway_answers() { swaymsg -s "$SWAYSOCK" -t get_version >/dev/null 2>&1; }
    wait_for "sway to answer on its IPC socket" sway_answers
    # sway starts XWayland at once (xwayland force) and names its display
    # on XWayland's command line.
    xwayland_display() {
        pgrep -u "$desktop_user" -a -x Xwayland | grep -o -m1 ' :[0-9]*' | tr -d ' '
    }
else
    exec_as_desktop_user "${desktop_env[@]}" weston --backend=headless-backend.so --xwayland --width=1024 \
        --height=768 --socket="$WAYLAND_DISPLAY" --idle-time=0 >"$workdir/desktop.log" 2>&1 &
    desktop_pid=$!
    wait_for "weston's Wayland socket $XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" wayland_socket_is_there
    # weston listens on XWayland's socket itself and starts XWayland when
    # the first X client knocks; it names the display in its log.
    xwayland_display() {
        sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$workdir/desktop.log" | grep -m1 .
    }
fi
export WAYLAND_DISPLAY
wait_for "XWayland to answer" xwayland_answers
export DISPLAY
if [ "$compositor" = sway ]; then
    # XWayland learns the output's layout size (512x384 for 1024x768 at
    # scale 2) a moment after it starts.
    root_is_the_layout() {
        local layout root
        layout=$(swaymsg -s "$SWAYSOCK" -r -t get_outputs | tr -d ' \n' |
            sed -n 's/.*"rect":{"x":0,"y":0,"width":\([0-9]*\),"height":\([0-9]*\)}.*/\1x\2/p')
        root=$(xdpyinfo 2>/dev/null | sed -n 's/^ *dimensions: *\([0-9]*x[0-9]*\) pixels.*/\1/p')
        [ -n "$layout" ] && [ "$layout" = "$root" ]
    }
    wait_for "XWayland's root window to take the output's layout size" root_is_the_layout
fi

# On sway the command runs as the desktop's user, as a session's programs
# do: the program trusts only a sway socket of its own user's.
if [ "$compositor" = sway ]; then
    as_desktop_user HOME="$workdir/home" "$@"
else
    "$@"
fi
status=$?
exit "$status"
