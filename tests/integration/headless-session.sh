# Sourced by with-kwin.sh and with-gnome.sh: what a run of a headless
# desktop shares.
#
# begin_headless_session NAME makes the run's folder `work` (with home/ and
# run/ for the session) and the desktop's user (desktop-user.sh), and sets
# the clean-up that, however the script ends, ends the session, shows
# COMMAND's output ("$work/output") and removes the user and the folder.
# require_runnable_by_desktop_user PROGRAM ends the script when that user
# cannot run PROGRAM. give_work_to_desktop_user hands the folder over once
# it is filled. run_headless_session ARG... runs `env ARG...` as that user
# and returns when it ends.

. "$(dirname "$0")/desktop-user.sh"

session_pid=""

end_headless_session() {
    if [ -n "$session_pid" ]; then
        kill -TERM -- "-$session_pid" 2>/dev/null
        wait "$session_pid" 2>/dev/null
    fi
    [ -f "$work/output" ] && cat "$work/output"
    remove_desktop_user
    rm -rf "$work"
}

begin_headless_session() {
    work=$(mktemp -d "/tmp/quorvel-$1.XXXXXX") || exit 1
    trap end_headless_session EXIT
    trap 'exit 130' INT TERM
    create_desktop_user "quorvel-$1-$$" || exit 1
    mkdir -p "$work/home" "$work/run"
}

require_runnable_by_desktop_user() {
    program=$(command -v "$1") || { echo "${0##*/}: no such program: $1" >&2; exit 1; }
    if ! "${run_as[@]}" test -x "$program"; then
        echo "${0##*/}: $1 cannot be run by ${user:-this user} (are the folders above it readable by all?)" >&2
        exit 1
    fi
}

# The session's home and runtime folder are the user's alone; the rest of
# the folder (the session script, copies of programs) it reads.
give_work_to_desktop_user() {
    chmod 0755 "$work"
    chmod 0700 "$work/home" "$work/run"
    [ -z "$user" ] || chown -R "$user" "$work"
}

# A clean environment: a plain PATH, the session's home and runtime folder,
# the sanitizers' options, and ARG.... setsid: the whole session is one
# process group, ended at once by the clean-up.
run_headless_session() {
    setsid "${run_as[@]}" env -i PATH=/usr/local/bin:/usr/bin:/bin HOME="$work/home" XDG_RUNTIME_DIR="$work/run" \
        LANG=C.UTF-8 \
        ${ASAN_OPTIONS:+ASAN_OPTIONS="$ASAN_OPTIONS"} ${LSAN_OPTIONS:+LSAN_OPTIONS="$LSAN_OPTIONS"} \
        ${UBSAN_OPTIONS:+UBSAN_OPTIONS="$UBSAN_OPTIONS"} \
        "$@" &
    session_pid=$!
    wait "$session_pid"
    session_pid=""
}
