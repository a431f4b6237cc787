// The tests' helper for GNOME Shell 43 and 44 (imports.*); the helper itself
// is helper.js, read from this extension's folder.
/* exported init */
const {Gio, GLib, Shell} = imports.gi;
const ExtensionUtils = imports.misc.extensionUtils;

function helperFrom(folder) {
    const [, bytes] = folder.get_child('helper.js').load_contents(null);
    return new Function(`${new TextDecoder().decode(bytes)}\nreturn makeTestHelper;`)();
}

class TestHelper {
    enable() {
        this._stop = helperFrom(ExtensionUtils.getCurrentExtension().dir)(Gio, GLib, Shell, global);
    }

    disable() {
        this._stop();
        this._stop = null;
    }
}

function init() {
    return new TestHelper();
}
