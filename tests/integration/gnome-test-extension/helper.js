// The tests' helper inside a headless GNOME Shell (with-gnome.sh), the part
// both of its forms share: on the Shell's session bus connection at
// /test/quorvel/Test it moves and minimises the windows with a given title,
// which no client can do to another's window on Wayland, and takes
// screenshots of the whole screen.
//
// The file is plain JavaScript: each form (45/ an ES module for GNOME 45
// and later, 43/ imports.* for 43 and 44) reads it from the installed
// extension's folder, where with-gnome.sh puts it beside the form's files,
// and calls makeTestHelper with the modules it needs.

const kInterface = `
<node>
  <interface name="test.quorvel.Test">
    <method name="Place">
      <arg type="s" direction="in" name="title"/>
      <arg type="i" direction="in" name="x"/>
      <arg type="i" direction="in" name="y"/>
      <arg type="i" direction="out" name="moved"/>
    </method>
    <method name="Minimize">
      <arg type="s" direction="in" name="title"/>
      <arg type="i" direction="out" name="minimised"/>
    </method>
    <method name="Screenshot">
      <arg type="s" direction="in" name="path"/>
      <arg type="b" direction="out" name="taken"/>
    </method>
  </interface>
</node>`;

// Exports the helper; returns the function that withdraws it.
function makeTestHelper(Gio, GLib, Shell, shellGlobal) {
    function windowsTitled(title) {
        return shellGlobal.get_window_actors().map(a => a.meta_window).filter(w => w.get_title() === title);
    }

    // Writes a PNG of the screen to `path`, then answers the call.
    function screenshot(path, invocation) {
        const stream = Gio.File.new_for_path(path).replace(null, false, Gio.FileCreateFlags.NONE, null);
        new Shell.Screenshot().screenshot(false, stream, (shooter, result) => {
            let taken = false;
            try {
                shooter.screenshot_finish(result);
                taken = true;
            } catch (e) {
                logError(e, 'quorvel-test screenshot');
            }
            stream.close(null);
            invocation.return_value(new GLib.Variant('(b)', [taken]));
        });
    }

    const exported = Gio.DBusExportedObject.wrapJSObject(kInterface, {
        Place: (title, x, y) => {
            const windows = windowsTitled(title);
            windows.forEach(w => w.move_frame(true, x, y));
            return windows.length;
        },
        Minimize: title => {
            const windows = windowsTitled(title);
            windows.forEach(w => w.minimize());
            return windows.length;
        },
        ScreenshotAsync: ([path], invocation) => screenshot(path, invocation),
    });
    exported.export(Gio.DBus.session, '/test/quorvel/Test');
    return () => exported.unexport();
}
