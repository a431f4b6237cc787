// xfixture: a helper program that owns test windows on an X display, driven
// by commands on stdin (one per line), answering each on stdout with one
// line. Integration tests start it as a separate process, so the windows
// they look at belong to another program, as real windows would.
//
// Every command answers "ok" (or a value) only once the change is done as
// far as the display goes: under a window manager it waits until the
// manager has carried it out, e.g. the frame has moved or is shown. A
// command that fails answers "error <reason>"; one whose change does not
// come within kStateDeadline answers "error waited N s for <the state>".
//
// Commands (NAME is any word naming a window of the fixture):
//   create NAME x y w h [options] [title=TEXT]
//       Creates a top-level window at (x, y), w x h pixels, with the title
//       NAME, shows it and prints its id (decimal). Options:
//         override          override-redirect (no frame, no manager)
//         type=T            _NET_WM_WINDOW_TYPE_T, T in lower case: menu,
//                           tooltip, dropdown_menu, popup_menu, notification,
//                           combo, dnd, dialog, normal, ...
//         maximized         _NET_WM_STATE maximised both ways (set before
//                           mapping, so a manager maximises the window)
//         maximized_vert    _NET_WM_STATE maximised vertically only
//         transient=OTHER   WM_TRANSIENT_FOR the window OTHER
//         hole=x,y,w,h      bounding and input shape: the window minus this
//                           rectangle (window coordinates)
//         unmapped          create it without showing it
//         gtk_extents=l,r,t,b   _GTK_FRAME_EXTENTS, as a program that draws
//                           its own frame and shadow sets it (with Motif
//                           hints asking a manager for no decorations)
//         client            with a child window filling it that carries
//                           WM_STATE: with override, a frame as i3 makes
//         frame=l,r,t,b,m   plays a manager's frame: a child client at
//                           (m + l, m + t) with WM_STATE and these
//                           _NET_FRAME_EXTENTS, the frame m pixels wider
//                           than the visible frame on every side
//         unclaimed         with frame=, the client has no WM_STATE yet, as
//                           while a manager is still building the frame
//         title=TEXT        the title: the rest of the line (so it comes last)
//   move NAME x y         move the window (under a manager: its frame or the
//                         window itself arrives at x, y)
//   resize NAME w h       resize the window
//   raise NAME            raise it above every other fixture window
//   lower NAME            lower it below every other fixture window
//   map NAME              show it; waits until it is viewable
//   unmap NAME            hide it; waits until its top-level is not viewable
//   destroy NAME          destroy it; waits until its frame is gone too
//   title NAME TEXT       set WM_NAME and _NET_WM_NAME to TEXT (rest of line)
//   transient NAME OTHER  set WM_TRANSIENT_FOR of NAME to the window OTHER
//   toplevel NAME         print the id of the root's child holding the window
//                         (the frame under a reparenting manager)
//   geometry NAME         print "x y w h": the window in root coordinates
//   gtk_extents NAME l r t b   set _GTK_FRAME_EXTENTS
//   wm_state NAME normal|iconic   set WM_STATE, as a manager that keeps
//                         minimised windows mapped does
//   claim NAME normal|iconic   set WM_STATE on the client inside the frame=
//                         window NAME, as a manager finishing the frame does
//   net_state NAME hidden|shown   set _NET_WM_STATE to _NET_WM_STATE_HIDDEN
//                         or to nothing
//   frame_extents NAME    print "l r t b" from the window's _NET_FRAME_EXTENTS
//                         (as a window manager set it), or "none"
//   churn N x y w h       create, show, move and destroy N windows at once
//                         without waiting for anything (to race a prober);
//                         answers "ok" when the server has seen it all
//   quit                  exit
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

#include "tests/integration/state_deadline.h"
#include "tests/integration/x_connect.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

Display* display = nullptr;
Window root = 0;
std::map<std::string, Window> windows;
// The clients inside the frame= windows, by the frame's name.
std::map<std::string, Window> frame_clients;
bool x_error = false;

// Windows of a manager may go away under us while we look at them.
int RecordError(Display*, XErrorEvent*) {
    x_error = true;
    return 0;
}

Atom Intern(const std::string& name) { return XInternAtom(display, name.c_str(), False); }

// Polls `done` until it holds or kStateDeadline has passed.
template <typename Condition>
bool WaitUntil(Condition done) {
    auto deadline = std::chrono::steady_clock::now() + kStateDeadline;
    while (std::chrono::steady_clock::now() < deadline) {
        XSync(display, False);
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

// The child of the root holding `window`; 0 when it is gone.
// The answer to a command whose change did not come in time.
std::string Waited(const std::string& state) {
    return "error waited " + std::to_string(kStateDeadline.count()) + " s for " + state;
}

Window TopLevelOf(Window window) {
    x_error = false;
    Window current = window;
    for (int depth = 0; depth < 16; ++depth) {
        Window root_return = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, current, &root_return, &parent, &children, &count) || x_error) return 0;
        if (children) XFree(children);
        if (parent == root) return current;
        current = parent;
    }
    return 0;
}

bool Shown(Window window) {
    x_error = false;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes) || x_error) return false;
    return attributes.map_state == IsViewable;
}

bool Exists(Window window) {
    x_error = false;
    XWindowAttributes attributes;
    return XGetWindowAttributes(display, window, &attributes) && !x_error;
}

// Position and size of `window` in root coordinates.
bool RootGeometry(Window window, int& x, int& y, unsigned& w, unsigned& h) {
    x_error = false;
    Window root_return = 0, child = 0;
    int local_x = 0, local_y = 0;
    unsigned border = 0, depth = 0;
    if (!XGetGeometry(display, window, &root_return, &local_x, &local_y, &w, &h, &border, &depth) || x_error)
        return false;
    return XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child) && !x_error;
}

void SetTitle(Window window, const std::string& title) {
    XStoreName(display, window, title.c_str());
    XChangeProperty(display, window, Intern("_NET_WM_NAME"), Intern("UTF8_STRING"), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title.data()), int(title.size()));
}

void SetAtoms(Window window, const char* property, const std::vector<Atom>& values) {
    XChangeProperty(display, window, Intern(property), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(values.data()), int(values.size()));
}

void SetCardinals(Window window, const char* property, const std::vector<long>& values) {
    XChangeProperty(display, window, Intern(property), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(values.data()), int(values.size()));
}

// ICCCM's WM_STATE: the state and no icon window.
void SetWmState(Window window, long state) {
    const long value[2] = {state, 0};
    XChangeProperty(display, window, Intern("WM_STATE"), Intern("WM_STATE"), 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(value), 2);
}

// "a,b,c,d" or "a,b,c,d,e" into numbers; false when it is not that.
bool Numbers(const std::string& spec, std::vector<long>& values, std::size_t count) {
    values.clear();
    std::istringstream in(spec);
    std::string part;
    while (std::getline(in, part, ',')) {
        try {
            values.push_back(std::stol(part));
        } catch (...) {
            return false;
        }
    }
    return values.size() == count;
}

// A child window of `parent` at (x, y), w x h, carrying WM_STATE NormalState
// unless not yet `claimed`, shown with it.
Window ManagedChild(Window parent, int x, int y, unsigned w, unsigned h, bool claimed = true) {
    XSetWindowAttributes attributes{};
    attributes.background_pixel = BlackPixel(display, DefaultScreen(display));
    Window child = XCreateWindow(display, parent, x, y, w, h, 0, CopyFromParent, InputOutput, CopyFromParent,
                                 CWBackPixel, &attributes);
    if (claimed) SetWmState(child, NormalState);
    XMapWindow(display, child);
    return child;
}

void CutHole(Window window, unsigned w, unsigned h, const std::string& spec) {
    int hx = 0, hy = 0;
    unsigned hw = 0, hh = 0;
    if (std::sscanf(spec.c_str(), "%d,%d,%u,%u", &hx, &hy, &hw, &hh) != 4) return;
    XRectangle whole{0, 0, static_cast<unsigned short>(w), static_cast<unsigned short>(h)};
    XRectangle hole{static_cast<short>(hx), static_cast<short>(hy), static_cast<unsigned short>(hw),
                    static_cast<unsigned short>(hh)};
    for (int kind : {ShapeBounding, ShapeInput}) {
        XShapeCombineRectangles(display, window, kind, 0, 0, &whole, 1, ShapeSet, Unsorted);
        XShapeCombineRectangles(display, window, kind, 0, 0, &hole, 1, ShapeSubtract, Unsorted);
    }
}

Window Named(const std::string& name) {
    auto it = windows.find(name);
    return it == windows.end() ? 0 : it->second;
}

// Fixture windows' top-levels in stacking order, bottom first.
std::vector<Window> FixtureStacking() {
    Window root_return = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    std::vector<Window> tops;
    for (const auto& [name, window] : windows) tops.push_back(TopLevelOf(window));
    std::vector<Window> order;
    if (!XQueryTree(display, root, &root_return, &parent, &children, &count)) return order;
    for (unsigned i = 0; i < count; ++i) {
        if (std::find(tops.begin(), tops.end(), children[i]) != tops.end() && Shown(children[i]))
            order.push_back(children[i]);
    }
    if (children) XFree(children);
    return order;
}

std::string Create(std::istringstream& in) {
    std::string name;
    int x = 0, y = 0;
    unsigned w = 0, h = 0;
    if (!(in >> name >> x >> y >> w >> h) || w == 0 || h == 0) return "error usage: create NAME x y w h";
    if (windows.count(name)) return "error exists " + name;
    bool override_redirect = false, maximized = false, maximized_vert = false, mapped = true;
    std::string type, transient, hole, gtk_extents, frame, title = name, word;
    bool client = false, unclaimed = false;
    while (in >> word) {
        if (word == "override")
            override_redirect = true;
        else if (word == "maximized")
            maximized = true;
        else if (word == "maximized_vert")
            maximized_vert = true;
        else if (word == "unmapped")
            mapped = false;
        else if (word.rfind("type=", 0) == 0)
            type = word.substr(5);
        else if (word.rfind("transient=", 0) == 0)
            transient = word.substr(10);
        else if (word.rfind("hole=", 0) == 0)
            hole = word.substr(5);
        else if (word.rfind("gtk_extents=", 0) == 0)
            gtk_extents = word.substr(12);
        else if (word.rfind("frame=", 0) == 0)
            frame = word.substr(6);
        else if (word == "client")
            client = true;
        else if (word == "unclaimed")
            unclaimed = true;
        else if (word.rfind("title=", 0) == 0) {
            std::string rest;
            std::getline(in, rest);
            title = word.substr(6) + rest;
            break;
        } else {
            return "error unknown option " + word;
        }
    }
    if (!transient.empty() && !Named(transient)) return "error no window " + transient;

    XSetWindowAttributes attributes{};
    attributes.override_redirect = override_redirect;
    attributes.background_pixel = WhitePixel(display, DefaultScreen(display));
    Window window = XCreateWindow(display, root, x, y, w, h, 0, CopyFromParent, InputOutput, CopyFromParent,
                                  CWOverrideRedirect | CWBackPixel, &attributes);
    XSizeHints hints{};
    hints.flags = USPosition | PPosition;
    hints.x = x;
    hints.y = y;
    XSetWMNormalHints(display, window, &hints);
    XClassHint class_hint{const_cast<char*>("xfixture"), const_cast<char*>("XFixture")};
    XSetClassHint(display, window, &class_hint);
    SetTitle(window, title);
    if (!type.empty()) {
        std::string upper = type;
        std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
        SetAtoms(window, "_NET_WM_WINDOW_TYPE", {Intern("_NET_WM_WINDOW_TYPE_" + upper)});
    }
    if (maximized) {
        SetAtoms(window, "_NET_WM_STATE",
                 {Intern("_NET_WM_STATE_MAXIMIZED_VERT"), Intern("_NET_WM_STATE_MAXIMIZED_HORZ")});
    } else if (maximized_vert) {
        SetAtoms(window, "_NET_WM_STATE", {Intern("_NET_WM_STATE_MAXIMIZED_VERT")});
    }
    if (!transient.empty()) XSetTransientForHint(display, window, Named(transient));
    if (!hole.empty()) CutHole(window, w, h, hole);
    std::vector<long> values;
    if (!gtk_extents.empty()) {
        if (!Numbers(gtk_extents, values, 4)) return "error usage: gtk_extents=l,r,t,b";
        SetCardinals(window, "_GTK_FRAME_EXTENTS", values);
        // flags: decorations; decorations: none.
        const long motif[5] = {2, 0, 0, 0, 0};
        XChangeProperty(display, window, Intern("_MOTIF_WM_HINTS"), Intern("_MOTIF_WM_HINTS"), 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(motif), 5);
    }
    if (client) ManagedChild(window, 0, 0, w, h);
    if (!frame.empty()) {
        if (!Numbers(frame, values, 5)) return "error usage: frame=l,r,t,b,m";
        const long l = values[0], r = values[1], t = values[2], b = values[3], m = values[4];
        if (2 * m + l + r >= long(w) || 2 * m + t + b >= long(h)) return "error frame wider than the window";
        Window inside = ManagedChild(window, int(m + l), int(m + t), unsigned(long(w) - 2 * m - l - r),
                                     unsigned(long(h) - 2 * m - t - b), !unclaimed);
        SetCardinals(inside, "_NET_FRAME_EXTENTS", {l, r, t, b});
        frame_clients[name] = inside;
    }
    windows[name] = window;
    if (mapped) {
        XMapWindow(display, window);
        if (!WaitUntil([&] { return Shown(window); })) return Waited("window " + name + " to be viewable");
    }
    XSync(display, False);
    return std::to_string(window);
}

std::string Move(Window window, std::istringstream& in) {
    int x = 0, y = 0;
    if (!(in >> x >> y)) return "error usage: move NAME x y";
    XMoveWindow(display, window, x, y);
    bool done = WaitUntil([&] {
        int wx = 0, wy = 0, fx = 0, fy = 0;
        unsigned w = 0, h = 0;
        Window top = TopLevelOf(window);
        return (RootGeometry(window, wx, wy, w, h) && wx == x && wy == y) ||
               (top && RootGeometry(top, fx, fy, w, h) && fx == x && fy == y);
    });
    return done ? "ok"
                : Waited("the window or its frame to arrive at " + std::to_string(x) + " " + std::to_string(y));
}

std::string Resize(Window window, std::istringstream& in) {
    unsigned w = 0, h = 0;
    if (!(in >> w >> h) || w == 0 || h == 0) return "error usage: resize NAME w h";
    XResizeWindow(display, window, w, h);
    bool done = WaitUntil([&] {
        int x = 0, y = 0;
        unsigned ww = 0, wh = 0;
        return RootGeometry(window, x, y, ww, wh) && ww == w && wh == h;
    });
    return done ? "ok" : Waited("the window to be " + std::to_string(w) + "x" + std::to_string(h));
}

std::string Restack(Window window, bool raise) {
    if (raise)
        XRaiseWindow(display, window);
    else
        XLowerWindow(display, window);
    bool done = WaitUntil([&] {
        std::vector<Window> order = FixtureStacking();
        Window top = TopLevelOf(window);
        return !order.empty() && (raise ? order.back() : order.front()) == top;
    });
    return done
               ? "ok"
               : Waited(std::string("the window to be the ") + (raise ? "topmost" : "lowest") + " fixture window");
}

std::string Churn(std::istringstream& in) {
    int count = 0, x = 0, y = 0;
    unsigned w = 0, h = 0;
    if (!(in >> count >> x >> y >> w >> h) || w == 0 || h == 0) return "error usage: churn N x y w h";
    Window previous = 0;
    for (int i = 0; i < count; ++i) {
        XSetWindowAttributes attributes{};
        attributes.override_redirect = (i % 2) == 0;
        Window window = XCreateWindow(display, root, x + i % 50, y, w, h, 0, CopyFromParent, InputOutput,
                                      CopyFromParent, CWOverrideRedirect, &attributes);
        SetTitle(window, "churn " + std::to_string(i));
        XMapWindow(display, window);
        XMoveWindow(display, window, x + (i * 7) % 100, y + (i * 3) % 50);
        if (previous) XDestroyWindow(display, previous);
        previous = window;
        XFlush(display);
    }
    if (previous) XDestroyWindow(display, previous);
    XSync(display, False);
    return "ok";
}

std::string Run(const std::string& line) {
    std::istringstream in(line);
    std::string command, name;
    in >> command;
    if (command == "create") return Create(in);
    if (command == "churn") return Churn(in);
    in >> name;
    Window window = Named(name);
    if (!window) return "error no window " + name;
    if (command == "move") return Move(window, in);
    if (command == "resize") return Resize(window, in);
    if (command == "raise") return Restack(window, true);
    if (command == "lower") return Restack(window, false);
    if (command == "map") {
        XMapWindow(display, window);
        return WaitUntil([&] { return Shown(window); }) ? "ok" : Waited("window " + name + " to be viewable");
    }
    if (command == "unmap") {
        XUnmapWindow(display, window);
        bool done = WaitUntil([&] {
            Window top = TopLevelOf(window);
            return top && !Shown(top);
        });
        return done ? "ok" : Waited("the top-level of " + name + " to be hidden");
    }
    if (command == "destroy") {
        Window top = TopLevelOf(window);
        XDestroyWindow(display, window);
        windows.erase(name);
        frame_clients.erase(name);
        bool done = WaitUntil([&] { return !top || !Exists(top) || !Shown(top); });
        return done ? "ok" : Waited("the top-level of " + name + " to go");
    }
    if (command == "title") {
        std::string text;
        std::getline(in >> std::ws, text);
        SetTitle(window, text);
        XSync(display, False);
        return "ok";
    }
    if (command == "transient") {
        std::string other;
        in >> other;
        if (!Named(other)) return "error no window " + other;
        XSetTransientForHint(display, window, Named(other));
        XSync(display, False);
        return "ok";
    }
    if (command == "gtk_extents") {
        std::vector<long> values(4);
        if (!(in >> values[0] >> values[1] >> values[2] >> values[3]))
            return "error usage: gtk_extents NAME l r t b";
        SetCardinals(window, "_GTK_FRAME_EXTENTS", values);
        XSync(display, False);
        return "ok";
    }
    if (command == "wm_state") {
        std::string state;
        in >> state;
        if (state != "normal" && state != "iconic") return "error usage: wm_state NAME normal|iconic";
        SetWmState(window, state == "iconic" ? IconicState : NormalState);
        XSync(display, False);
        return "ok";
    }
    if (command == "claim") {
        std::string state;
        in >> state;
        if (state != "normal" && state != "iconic") return "error usage: claim NAME normal|iconic";
        const auto inside = frame_clients.find(name);
        if (inside == frame_clients.end()) return "error no frame= client in " + name;
        SetWmState(inside->second, state == "iconic" ? IconicState : NormalState);
        XSync(display, False);
        return "ok";
    }
    if (command == "net_state") {
        std::string state;
        in >> state;
        if (state != "hidden" && state != "shown") return "error usage: net_state NAME hidden|shown";
        SetAtoms(window, "_NET_WM_STATE",
                 state == "hidden" ? std::vector<Atom>{Intern("_NET_WM_STATE_HIDDEN")} : std::vector<Atom>{});
        XSync(display, False);
        return "ok";
    }
    if (command == "frame_extents") {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        x_error = false;
        const bool read = XGetWindowProperty(display, window, Intern("_NET_FRAME_EXTENTS"), 0, 4, False,
                                             XA_CARDINAL, &type, &format, &count, &after, &data) == Success;
        std::string answer = "none";
        if (read && !x_error && data && format == 32 && count == 4) {
            const long* v = reinterpret_cast<const long*>(data);
            answer = std::to_string(v[0]) + " " + std::to_string(v[1]) + " " + std::to_string(v[2]) + " " +
                     std::to_string(v[3]);
        }
        if (data) XFree(data);
        return answer;
    }
    if (command == "toplevel") return std::to_string(TopLevelOf(window));
    if (command == "geometry") {
        int x = 0, y = 0;
        unsigned w = 0, h = 0;
        if (!RootGeometry(window, x, y, w, h)) return "error gone";
        return std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(w) + " " + std::to_string(h);
    }
    return "error unknown command " + command;
}

}  // namespace

int main() {
    display = OpenDisplayPatiently();
    if (!display) {
        std::cerr << "xfixture: cannot open the display\n";
        return 1;
    }
    root = DefaultRootWindow(display);
    XSetErrorHandler(RecordError);
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.empty()) continue;
        if (line == "quit") break;
        std::cout << Run(line) << std::endl;
    }
    XCloseDisplay(display);
    return 0;
}
