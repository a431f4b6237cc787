// Quorvel's GNOME Shell extension for GNOME 43 and 44 (imports.*). The
// service itself is windows.js, read from this folder.
/* exported init */
const {Gio, GLib, Meta} = imports.gi;
const ExtensionUtils = imports.misc.extensionUtils;

function loadService() {
    const folder = ExtensionUtils.getCurrentExtension().dir;
    const [, bytes] = folder.get_child('windows.js').load_contents(null);
    const source = new TextDecoder().decode(bytes);
    // windows.js defines functions only; this returns the one it exports.
    return new Function(`${source}\nreturn makeWindowsService;`)();
}

class QuorvelExtension {
    enable() {
        this._stop = loadService()(Gio, GLib, Meta, global);
    }

    disable() {
        if (this._stop) this._stop();
        this._stop = null;
    }
}

function init() {
    return new QuorvelExtension();
}
