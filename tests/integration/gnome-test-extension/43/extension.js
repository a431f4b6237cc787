// The tests' helper inside a headless GNOME Shell 43/44 (with-gnome.sh): on
// the Shell's session bus connection at /test/quorvel/Test it moves and
// minimises the windows with a given title, which no client can do to
// another's window on Wayland.
/* exported init */
const {Gio} = imports.gi;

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
  </interface>
</node>`;

function windowsTitled(title) {
    return global.get_window_actors().map(a => a.meta_window).filter(w => w.get_title() === title);
}

class TestHelper {
    enable() {
        this._exported = Gio.DBusExportedObject.wrapJSObject(kInterface, {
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
        });
        this._exported.export(Gio.DBus.session, '/test/quorvel/Test');
    }

    disable() {
        this._exported.unexport();
    }
}

function init() {
    return new TestHelper();
}
