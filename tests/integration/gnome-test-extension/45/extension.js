// The tests' helper for GNOME Shell 45 and later, as an ES module; the
// helper itself is helper.js, read from this extension's folder. The
// headless Shell starts in the Overview, where windows are thumbnails: it
// is hidden once the Shell is up.
import Gio from 'gi://Gio';
import GLib from 'gi://GLib';
import Shell from 'gi://Shell';
import * as Main from 'resource:///org/gnome/shell/ui/main.js';
import {Extension} from 'resource:///org/gnome/shell/extensions/extension.js';

function helperFrom(folder) {
    const [, bytes] = folder.get_child('helper.js').load_contents(null);
    return new Function(`${new TextDecoder().decode(bytes)}\nreturn makeTestHelper;`)();
}

export default class TestHelper extends Extension {
    enable() {
        this._stopHelper = helperFrom(this.dir)(Gio, GLib, Shell, global);
        if (Main.layoutManager._startingUp)
            this._startup = Main.layoutManager.connect('startup-complete', () => Main.overview.hide());
        else
            Main.overview.hide();
    }

    disable() {
        if (this._startup) Main.layoutManager.disconnect(this._startup);
        this._startup = null;
        this._stopHelper();
        this._stopHelper = null;
    }
}
