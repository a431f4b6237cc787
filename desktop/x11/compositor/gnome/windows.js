// Quorvel's GNOME Shell extension, the part both of its forms share: it
// tells running cows where the windows are. GNOME Shell lets no client list
// the windows of other programs; this object, exported on the Shell's own
// connection to the session bus at /test/quorvel/Windows, answers
// GetWindows with a JSON text (the desktop's size and every normal window,
// bottom to top) and sends WindowsChanged after every change.
//
// The file is plain JavaScript: each form (an ES module for GNOME 45 and
// later, imports.* for 43 and 44) reads it and calls makeWindowsService
// with the modules it needs.

const kInterface = `
<node>
  <interface name="test.quorvel.Windows">
    <method name="GetWindows">
      <arg type="s" direction="out" name="report"/>
    </method>
    <signal name="WindowsChanged"/>
  </interface>
</node>`;

const kPath = '/test/quorvel/Windows';

// The windows a cow can stand on: ordinary windows and dialogs.
function isReported(Meta, w) {
    const type = w.get_window_type();
    return !w.is_override_redirect() &&
        (type === Meta.WindowType.NORMAL || type === Meta.WindowType.DIALOG ||
         type === Meta.WindowType.MODAL_DIALOG);
}

function isShown(global, w) {
    if (w.minimized || w.is_hidden()) return false;
    if (w.is_on_all_workspaces()) return true;
    return w.get_workspace() === global.workspace_manager.get_active_workspace();
}

// The X window of an XWayland client ("0x1e00003" is its description).
function x11Window(Meta, w) {
    if (w.get_client_type() !== Meta.WindowClientType.X11) return 0;
    const match = /^0x[0-9a-fA-F]+/.exec(w.get_description() || '');
    return match ? parseInt(match[0], 16) : 0;
}

function report(global, Meta) {
    const windows = global.get_window_actors().map(a => a.meta_window).filter(w => w && isReported(Meta, w));
    const stacked = global.display.sort_windows_by_stacking(windows);
    return JSON.stringify({
        screen: {width: global.screen_width, height: global.screen_height},
        windows: stacked.map(w => {
            const frame = w.get_frame_rect();
            return {
                id: String(w.get_id()),
                x: frame.x, y: frame.y, width: frame.width, height: frame.height,
                title: w.get_title() || '',
                shown: isShown(global, w),
                x11: x11Window(Meta, w),
            };
        }),
    });
}

// Exports the object and follows the windows; returns the function that
// undoes both.
function makeWindowsService(Gio, GLib, Meta, global) {
    const service = {GetWindows: () => report(global, Meta)};
    const exported = Gio.DBusExportedObject.wrapJSObject(kInterface, service);
    exported.export(Gio.DBus.session, kPath);

    // Many changes come at once (a window dragged, a workspace switched):
    // one signal for each burst.
    let pending = 0;
    const changed = () => {
        if (pending) return;
        pending = GLib.idle_add(GLib.PRIORITY_DEFAULT_IDLE, () => {
            pending = 0;
            exported.emit_signal('WindowsChanged', null);
            return GLib.SOURCE_REMOVE;
        });
    };

    const connections = [];
    const follow = (object, signal) => connections.push([object, object.connect(signal, changed)]);
    const followWindow = w => {
        for (const signal of ['position-changed', 'size-changed', 'notify::title', 'notify::minimized',
                              'workspace-changed', 'unmanaged', 'shown'])
            follow(w, signal);
    };
    global.get_window_actors().forEach(a => followWindow(a.meta_window));
    connections.push([global.display, global.display.connect('window-created', (display, w) => {
        followWindow(w);
        changed();
    })]);
    follow(global.display, 'restacked');
    follow(global.workspace_manager, 'active-workspace-changed');
    follow(global.display, 'workareas-changed');

    return () => {
        for (const [object, id] of connections) {
            try {
                object.disconnect(id);
            } catch (e) {
                // The window is gone, and its connections with it.
            }
        }
        if (pending) GLib.source_remove(pending);
        exported.unexport();
    };
}
