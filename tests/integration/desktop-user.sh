# Sourced by headless-session.sh: the unprivileged user a headless
# desktop runs as. As root (the CI) a user of this run's own is created,
# whose home is "$work/home", and removed at the end; otherwise the desktop
# runs as the caller. Sets `user` (empty for the caller) and `run_as` (the
# command prefix that runs a program as that user).

user=""
run_as=()

# create_desktop_user NAME
create_desktop_user() {
    [ "$(id -u)" -eq 0 ] || return 0
    user=$1
    # useradd waits for no one: another run may hold the lock on /etc/passwd.
    for attempt in $(seq 50); do
        useradd --system --no-create-home --home-dir "$work/home" --shell /usr/sbin/nologin "$user" \
            2>"$work/useradd" && break
        sleep 0.2
    done
    id -u "$user" >/dev/null 2>&1 || { cat "$work/useradd" >&2; user=""; return 1; }
    run_as=(runuser -u "$user" --)
    mkdir -p /tmp/.X11-unix && chmod 1777 /tmp/.X11-unix
}

# Call once the user's processes are gone (with the session's process group).
remove_desktop_user() {
    [ -n "$user" ] || return 0
    # The X sockets and locks its XWayland may have left go with it (another
    # run's user may get the same id).
    find /tmp/.X11-unix /tmp -maxdepth 1 -user "$user" \( -name 'X[0-9]*' -o -name '.X[0-9]*-lock' \) \
        -delete 2>/dev/null
    # userdel refuses while a process of the user is still ending.
    for attempt in $(seq 50); do
        pgrep -u "$user" >/dev/null || break
        sleep 0.1
    done
    userdel "$user" 2>/dev/null || userdel -f "$user" 2>/dev/null
}
