#!/bin/bash
# with-gnome.sh [--setup COMMAND] [--extension DIR] COMMAND [ARG...]
#
# Runs COMMAND inside a headless GNOME Shell (mutter's virtual monitor,
# 1024x768, with XWayland) in a session bus of its own (dbus-run-session)
# and a system bus of its own: the Shell wants its login manager on a
# system bus and stops without one. Before the Shell starts ("at login"),
# the --setup command runs in the session (e.g. the program's
# --gnome-extension install) and the extension in DIR is installed for the
# user and switched on (DIR/43 or DIR/45, the form for this Shell, when DIR
# has them, with the files in DIR itself that both forms share). COMMAND starts once the Shell and its extensions
# answer on the bus and XWayland is up, with WAYLAND_DISPLAY, DISPLAY,
# XAUTHORITY and XDG_CURRENT_DESKTOP=GNOME set. The exit status is
# COMMAND's; its output is shown when it ends.
#
# The Shell runs as an unprivileged user: as root (the CI), a user of this
# run's own is created and removed at the end, and COMMAND must be readable
# and executable by it.
set -u

setup=""
extension=""
while [ $# -gt 0 ]; do
    case "$1" in
        --setup) setup=$2; shift 2 ;;
        --extension) extension=$2; shift 2 ;;
        *) break ;;
    esac
done
if [ $# -eq 0 ]; then
    echo "usage: $0 [--setup COMMAND] [--extension DIR] COMMAND [ARG...]" >&2
    exit 2
fi

. "$(dirname "$0")/headless-session.sh"
begin_headless_session gnome

if [ -n "$extension" ]; then
    # The extension's form for this Shell (DIR/43: imports.*, DIR/45: an ES
    # module) beside the files both forms share (those in DIR itself), its
    # metadata listing this Shell's major version: GNOME refuses an
    # extension that does not list it.
    major=$(gnome-shell --version 2>/dev/null | sed -n 's/^GNOME Shell \([0-9]*\).*/\1/p')
    form=43
    [ "${major:-0}" -ge 45 ] && form=45
    shared=$extension
    [ -d "$extension/$form" ] && extension=$extension/$form
    uuid=$(sed -n 's/.*"uuid": *"\([^"]*\)".*/\1/p' "$extension/metadata.json")
    installed=$work/home/.local/share/gnome-shell/extensions/$uuid
    mkdir -p "$installed"
    find "$shared" -maxdepth 1 -type f -exec cp {} "$installed/" \;
    cp "$extension"/* "$installed/"
    if [ -n "$major" ] && ! grep -q "\"$major\"" "$installed/metadata.json"; then
        sed -i "s/\"shell-version\": *\[/&\"$major\", /" "$installed/metadata.json"
    fi
fi
give_work_to_desktop_user
require_runnable_by_desktop_user "$1"

printf -v command '%q ' "$@"
cat >"$work/session.sh" <<SESSION
#!/bin/bash
dbus-daemon --session --address="unix:path=$work/run/system_bus" --nofork >/dev/null 2>&1 &
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$work/run/system_bus"
$setup >"$work/setup" 2>&1 || { echo "the setup failed:"; cat "$work/setup"; } >"$work/output"
[ -n "$extension" ] && gsettings set org.gnome.shell enabled-extensions \
    "\$(gsettings get org.gnome.shell enabled-extensions | sed -e "s/^@as //" -e "s/]\\\$/, '${uuid:-}']/" -e "s/\\[, /[/")"
gnome-shell --headless --wayland --virtual-monitor 1024x768 >"$work/shell.log" 2>&1 &
shell=\$!
# Ready: the extensions answer, and XWayland's socket and key are there.
for attempt in \$(seq 1200); do
    kill -0 \$shell 2>/dev/null || break
    # This Shell's XWayland: the one given this session's key file (another
    # test's Shell may run as the same user).
    auth=\$(ls -t "$work/run"/.mutter-Xwaylandauth.* 2>/dev/null | head -1)
    display=""
    [ -n "\$auth" ] && display=\$(ps -o args= -u "\$(id -u)" |
        grep -F -- "-auth \$auth" | sed -n 's/^[^ ]*Xwayland \(:[0-9]*\) .*/\1/p' | head -1)
    if [ -n "\$display" ] && [ -n "\$auth" ] &&
       gdbus introspect --session -d org.gnome.Shell -o /test/quorvel 2>/dev/null | grep -q "node Windows"; then
        DISPLAY=\$display XAUTHORITY=\$auth WAYLAND_DISPLAY=wayland-0 XDG_CURRENT_DESKTOP=GNOME \\
            $command >>"$work/output" 2>&1
        echo \$? >"$work/status"
        break
    fi
    sleep 0.1
done
kill \$shell \$(jobs -p) 2>/dev/null
wait
SESSION
chmod 0755 "$work/session.sh"

run_headless_session dbus-run-session -- "$work/session.sh" >"$work/session.log" 2>&1

if [ ! -f "$work/status" ]; then
    echo "with-gnome.sh: GNOME Shell or its extensions never came up; the Shell's log:" >&2
    grep -v dconf "$work/shell.log" | tail -n 40 >&2
    exit 1
fi
exit "$(cat "$work/status")"
