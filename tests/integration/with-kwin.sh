#!/bin/bash
# with-kwin.sh [--scale N] COMMAND [ARG...]
#
# Runs COMMAND inside a headless KDE Plasma compositor: kwin_wayland with
# its virtual backend (1024x768, the output's scale N, 1 by default) and
# XWayland, in a session bus of its own (dbus-run-session). COMMAND starts
# once both servers are up, with WAYLAND_DISPLAY, DISPLAY and
# XDG_CURRENT_DESKTOP=KDE set, and QUORVEL_KWIN_LOG naming KWin's log
# (where the print() lines of KWin scripts go). KWin ends when COMMAND
# ends. The exit status is COMMAND's; its output is shown when it ends.
#
# KWin runs as an unprivileged user: as root (the CI), a user of this run's
# own is created and removed at the end, and COMMAND must be readable and
# executable by it. The installed kwin_wayland carries a file capability
# that a sandbox may refuse to execute; a copy of it, which has none, runs.
set -u

scale=1
if [ "${1:-}" = "--scale" ]; then
    scale=$2
    shift 2
fi
if [ $# -eq 0 ]; then
    echo "usage: $0 [--scale N] COMMAND [ARG...]" >&2
    exit 2
fi

. "$(dirname "$0")/headless-session.sh"
begin_headless_session kwin

# KWin 6's virtual backend makes --scale N an output of N times the size at
# scale 1; the output's scale is then set as a user sets it, through
# KWin's output management (kscreen-doctor), which gives the layout
# 1024x768 at scale N. KWin 5 gives that from --scale alone. XWayland's
# root is then 1024x768 on KWin 5 (which scales X programs up) and N times
# that on KWin 6 (where X programs scale themselves, its default).
set_scale=""
kwin_major=$(kwin_wayland --version 2>/dev/null | sed -n 's/^kwin[_a-z]* \([0-9]*\)\..*/\1/p')
if [ "$scale" != 1 ] && [ "${kwin_major:-5}" -ge 6 ]; then
    command -v kscreen-doctor >/dev/null ||
        { echo "with-kwin.sh: KWin $kwin_major needs kscreen-doctor (libkscreen-bin) for --scale" >&2; exit 1; }
    set_scale=$(cat <<SCALE
doctor() { timeout 60 kscreen-doctor "\$@" 2>&1 | sed 's/\x1b\[[0-9;]*m//g'; }
output=\$(doctor -o | sed -n 's/^Output: [0-9]* \([^ ]*\).*/\1/p' | head -1)
doctor "output.\$output.scale.$scale" >/dev/null
for attempt in \$(seq 600); do
    doctor -o | grep -q "Geometry: 0,0 1024x768" && break
    [ "\$attempt" -lt 600 ] || { echo "with-kwin.sh: waited 60 s for KWin to give \$output the scale $scale"; return 1; }
    sleep 0.1
done
SCALE
)
fi

cp /usr/bin/kwin_wayland "$work/kwin_wayland" || exit 1
chmod 0755 "$work/kwin_wayland"
give_work_to_desktop_user
require_runnable_by_desktop_user "$1"

# The command inside the session: its status and output into files.
printf -v command '%q ' "$@"
cat >"$work/session.sh" <<SESSION
#!/bin/bash
set_scale() {
    :
$set_scale
}
set_scale >"$work/output" 2>&1 || { echo 1 >"$work/status"; exit 1; }
$command >>"$work/output" 2>&1
echo \$? >"$work/status"
SESSION
chmod 0755 "$work/session.sh"

run_headless_session XDG_CURRENT_DESKTOP=KDE QUORVEL_KWIN_LOG="$work/kwin.log" \
    QT_LOGGING_RULES="kwin_scripting=true" KWIN_COMPOSE=Q \
    dbus-run-session -- "$work/kwin_wayland" --virtual --xwayland --width 1024 --height 768 --scale "$scale" \
    --no-lockscreen --socket "wayland-quorvel-$$" --exit-with-session "$work/session.sh" \
    >"$work/kwin.log" 2>&1

if [ ! -f "$work/status" ]; then
    echo "with-kwin.sh: KWin ended before the command did; its log:" >&2
    tail -n 40 "$work/kwin.log" >&2
    exit 1
fi
exit "$(cat "$work/status")"
