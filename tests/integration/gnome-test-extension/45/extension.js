// The tests' helper inside a headless GNOME Shell 45 and later
// (with-gnome.sh), as an ES module: on the Shell's session bus connection
// at /test/quorvel/Test it moves and minimises the windows with a given
// title, which no client can do to another's window on Wayland, and takes
// screenshots of the whole screen. The headless Shell starts in the
// Overview, where windows are thumbnails: it is hidden once the Shell is up.
import Gio from 'gi://Gio';
import GLib from 'gi://GLib';
import Shell from 'gi://Shell';
import * as Main from 'resource:///org/gnome/shell/ui/main.js';
import {Extension} from 'resource:///org/gnome/shell/extensions/extension.js';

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

function windowsTitled(title) {
    return global.get_window_actors().map(a => a.meta_window).filter(w => w.get_title() === title);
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

export default class TestHelper extends Extension {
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
            ScreenshotAsync: ([path], invocation) => screenshot(path, invocation),
        });
        if (Main.layoutManager._startingUp)
            this._startup = Main.layoutManager.connect('startup-complete', () => Main.overview.hide());
        else
            Main.overview.hide();
        this._exported.export(Gio.DBus.session, '/test/quorvel/Test');
    }

    disable() {
        if (this._startup) Main.layoutManager.disconnect(this._startup);
        this._startup = null;
        this._exported.unexport();
    }
}
