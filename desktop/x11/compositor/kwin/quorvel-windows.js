// Quorvel's KWin script: tells one running cow where the windows are.
//
// The program loads a copy of this file through KWin's scripting interface
// with one line put before it, `var quorvelBusName = "...";`, the name the
// cow owns on the session bus. The script then sends the cow every normal
// window at the start and again after every change: the cow cannot ask
// KWin for the windows of other programs itself.
//
// Works with the scripting interface of KWin 5 (workspace.clientList,
// clientAdded, a stackingOrder on each window, desktops as numbers, an X
// window's windowId) and of KWin 6 (workspace.windowList, windowAdded,
// workspace.stackingOrder, desktops as objects, no windowId).

var quorvelPath = "/test/quorvel/KWinWindows";
var quorvelInterface = "test.quorvel.KWinWindows";

function allWindows() {
    return workspace.windowList ? workspace.windowList() : workspace.clientList();
}

// The windows the cow can stand on: ordinary windows and dialogs, not
// panels, the desktop, menus or tooltips.
function isReported(w) {
    return !w.deleted && (w.normalWindow || w.dialog);
}

function onCurrentDesktop(w) {
    if (w.onAllDesktops) return true;
    var current = workspace.currentDesktop;
    if (typeof current === "number") return w.desktop === current || w.desktop === -1;
    var desktops = w.desktops || [];
    for (var i = 0; i < desktops.length; ++i)
        if (desktops[i] === current || (desktops[i] && current && desktops[i].id === current.id)) return true;
    return false;
}

function isShown(w) {
    return !w.minimized && !w.hidden && onCurrentDesktop(w);
}

// Bottom to top.
function stacked(windows) {
    var order = workspace.stackingOrder;
    if (order && order.length !== undefined) {
        var rank = function (w) { return order.indexOf(w); };
        return windows.slice().sort(function (a, b) { return rank(a) - rank(b); });
    }
    return windows.slice().sort(function (a, b) { return a.stackingOrder - b.stackingOrder; });
}

// KWin 6 tells no X window id; its XWayland windows are X11Window objects
// ("KWin::X11Window(0x...)"), matched by the cow to the X window with the
// same frame and title.
function isXWayland(w) {
    return !w.windowId && String(w).indexOf("X11Window") !== -1;
}

function describe(w) {
    var g = w.frameGeometry;
    return {
        id: String(w.internalId),
        x: Math.round(g.x),
        y: Math.round(g.y),
        width: Math.round(g.width),
        height: Math.round(g.height),
        title: String(w.caption),
        shown: isShown(w),
        x11: w.windowId ? Number(w.windowId) : 0,
        xwayland: isXWayland(w)
    };
}

// `gone`: a window being removed, which the list may still hold.
function report(gone) {
    var windows = stacked(allWindows().filter(function (w) { return w !== gone && isReported(w); }))
        .map(describe);
    var size = workspace.virtualScreenSize;
    var text = JSON.stringify({
        screen: { width: Math.round(size.width), height: Math.round(size.height) },
        windows: windows
    });
    callDBus(quorvelBusName, quorvelPath, quorvelInterface, "Report", text);
}

// Every change a cow cares about on one window.
function follow(w) {
    var signals = ["frameGeometryChanged", "captionChanged", "minimizedChanged", "clientMinimized",
                   "clientUnminimized", "desktopChanged", "desktopsChanged", "stackingOrderChanged",
                   "windowShown", "windowHidden", "hiddenChanged", "shownChanged"];
    signals.forEach(function (name) {
        if (w[name] && w[name].connect) w[name].connect(function () { report(); });
    });
}

// One line in KWin's log (where its scripts' debug output goes) per start.
print("Quorvel's window script reports to " + quorvelBusName);

allWindows().forEach(follow);
var added = workspace.windowAdded || workspace.clientAdded;
added.connect(function (w) { follow(w); report(); });
var removed = workspace.windowRemoved || workspace.clientRemoved;
removed.connect(function (w) { report(w); });
[workspace.stackingOrderChanged, workspace.currentDesktopChanged, workspace.clientActivated,
 workspace.windowActivated, workspace.virtualScreenSizeChanged].forEach(function (s) {
    if (s && s.connect) s.connect(function () { report(); });
});
report();
