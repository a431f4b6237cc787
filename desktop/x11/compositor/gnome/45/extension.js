// Quorvel's GNOME Shell extension for GNOME 45 and later (an ES module).
// The service itself is windows.js, read from this folder.
import Gio from 'gi://Gio';
import GLib from 'gi://GLib';
import Meta from 'gi://Meta';
import {Extension} from 'resource:///org/gnome/shell/extensions/extension.js';

function loadService(folder) {
    const [, bytes] = folder.get_child('windows.js').load_contents(null);
    const source = new TextDecoder().decode(bytes);
    // windows.js defines functions only; this returns the one it exports.
    return new Function(`${source}\nreturn makeWindowsService;`)();
}

export default class QuorvelExtension extends Extension {
    enable() {
        this._stop = loadService(this.dir)(Gio, GLib, Meta, global);
    }

    disable() {
        if (this._stop) this._stop();
        this._stop = null;
    }
}
