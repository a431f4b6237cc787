// Helpers shared by the tests of the host's X11 platform on a real X server
// (Xvfb): the one platform of the test process, running its loop until a
// state holds, a second client of the server ("another process"), and the
// shapes the server keeps.
#pragma once

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "tests/integration/state_deadline.h"
#include "tests/integration/x_connect.h"
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "desktop/x11/sdl_sound_player.h"
#include "desktop/x11/x11_main_form.h"
#include "desktop/x11/x11_platform.h"
#include "desktop/x11/x11_shell.h"

extern char** environ;

namespace desktop::x11 {

using Clock = std::chrono::steady_clock;

inline double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

inline X11Platform& P() {
    static std::unique_ptr<X11Platform> platform = [] {
        auto opened = X11Platform::Open();
        if (auto* error = std::get_if<std::string>(&opened)) {
            ADD_FAILURE() << *error;
            std::abort();
        }
        return std::move(std::get<std::unique_ptr<X11Platform>>(opened));
    }();
    return *platform;
}

// Runs the application loop on form until done() holds or the deadline has
// passed; tells whether done() came true.
inline bool RunUntil(MainForm& form, const std::function<bool()>& done,
                     std::chrono::milliseconds deadline = kStateDeadline) {
    const auto start = Clock::now();
    bool reached = false;
    auto poll = P().CreateTimer([&] {
        if (done()) {
            reached = true;
            P().Quit();
        } else if (MsSince(start) > double(deadline.count())) {
            P().Quit();
        }
    });
    poll->SetInterval(10);
    P().Run(form);
    return reached;
}

// A second client of the X server: "another process".
class OtherClient {
public:
    OtherClient() : display_(OpenDisplayPatiently()) {}
    ~OtherClient() {
        if (display_) XCloseDisplay(display_);
    }
    Display* operator*() const { return display_; }
    Atom AtomOf(const char* name) const { return XInternAtom(display_, name, False); }

    void SendClientMessage(Window target, Atom type, int format, long l0, long l1 = 0, long l2 = 0) const {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = target;
        event.xclient.message_type = type;
        event.xclient.format = format;
        event.xclient.data.l[0] = l0;
        event.xclient.data.l[1] = l1;
        event.xclient.data.l[2] = l2;
        XSendEvent(display_, target, False, NoEventMask, &event);
        XSync(display_, False);
    }

    std::string StringProperty(Window window, const char* name, Atom* typeOut = nullptr) const {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display_, window, AtomOf(name), 0, 1024, False, AnyPropertyType, &type, &format,
                               &count, &after, &data) != Success ||
            !data)
            return "<none>";
        std::string value(reinterpret_cast<char*>(data), count * std::size_t(format / 8));
        XFree(data);
        if (typeOut) *typeOut = type;
        return value;
    }

    std::vector<long> LongProperty(Window window, const char* name) const {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::vector<long> values;
        if (XGetWindowProperty(display_, window, AtomOf(name), 0, 65536, False, AnyPropertyType, &type, &format,
                               &count, &after, &data) == Success &&
            data && format == 32)
            values.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
        if (data) XFree(data);
        return values;
    }

    // Position of the window's top-left pixel on the screen, and its size.
    XRectangle Geometry(Window window) const {
        XWindowAttributes attributes{};
        XGetWindowAttributes(display_, window, &attributes);
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
        return XRectangle{short(x), short(y), (unsigned short)attributes.width, (unsigned short)attributes.height};
    }

    // The clients named name inside the viewable top-level windows (a top
    // level itself, or the client inside a window manager's frame).
    std::vector<Window> ViewableWindowsNamed(const std::string& name, bool overrideRedirect) const {
        std::vector<Window> found;
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count);
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes attributes{};
            if (!XGetWindowAttributes(display_, children[i], &attributes)) continue;
            if (attributes.map_state != IsViewable || bool(attributes.override_redirect) != overrideRedirect)
                continue;
            if (const Window client = Named(children[i], name)) found.push_back(client);
        }
        if (children) XFree(children);
        return found;
    }

private:
    Window Named(Window window, const std::string& wanted) const {
        char* name = nullptr;
        if (XFetchName(display_, window, &name) && name) {
            const bool match = wanted == name;
            XFree(name);
            return match ? window : 0;
        }
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        Window result = 0;
        if (XQueryTree(display_, window, &root, &parent, &children, &count))
            for (unsigned i = 0; i < count && !result; ++i) result = Named(children[i], wanted);
        if (children) XFree(children);
        return result;
    }

    Display* display_;
};

// A sync round trip (see x11_sync_requests.h): another client sends the
// form's window a sync request carrying `value`, and the loop runs until the
// answer is back. Then the program has handled every event that reached it
// before the request, and the server has every request the program made
// while handling them. False when no answer came.
inline bool RunUntilSynced(MainForm& form, long value = 4711) {
    OtherClient requester;
    const Window window = Window(form.Handle());
    const Window replyTo = XCreateSimpleWindow(*requester, DefaultRootWindow(*requester), 0, 0, 1, 1, 0, 0, 0);
    const Atom sync = requester.AtomOf("_QUORVEL_SYNC");
    requester.SendClientMessage(window, sync, 32, long(replyTo), value);
    bool answered = false;
    RunUntil(form, [&] {
        XSync(*requester, False);
        XEvent event{};
        while (XCheckTypedWindowEvent(*requester, replyTo, ClientMessage, &event))
            answered = answered || (event.xclient.message_type == sync && event.xclient.data.l[1] == value);
        return answered;
    });
    XDestroyWindow(*requester, replyTo);
    return answered;
}

// The set of pixels of a list of rectangles inside width x height.
inline std::set<std::pair<int, int>> Pixels(const std::vector<XRectangle>& rects, int width, int height) {
    std::set<std::pair<int, int>> pixels;
    for (const XRectangle& r : rects)
        for (int y = r.y; y < r.y + r.height; ++y)
            for (int x = r.x; x < r.x + r.width; ++x)
                if (x >= 0 && y >= 0 && x < width && y < height) pixels.insert({x, y});
    return pixels;
}

inline std::vector<XRectangle> ServerShape(const OtherClient& client, Window window, int kind) {
    int count = 0, ordering = 0;
    XRectangle* rects = XShapeGetRectangles(*client, window, kind, &count, &ordering);
    std::vector<XRectangle> result(rects, rects + count);
    if (rects) XFree(rects);
    return result;
}

// The pixels of width x height where the window takes the pointer: inside
// its bounding shape and its input shape both (an unset input shape is the
// whole window).
inline std::set<std::pair<int, int>> InputPixels(const OtherClient& client, Window window, int width, int height) {
    const auto bounding = Pixels(ServerShape(client, window, ShapeBounding), width, height);
    const auto input = Pixels(ServerShape(client, window, ShapeInput), width, height);
    std::set<std::pair<int, int>> both;
    std::set_intersection(bounding.begin(), bounding.end(), input.begin(), input.end(),
                          std::inserter(both, both.end()));
    return both;
}

inline pid_t Spawn(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    return pid;
}

inline int WaitFor(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

// A shown mate window at a known place.
struct ShownForm {
    explicit ShownForm(std::int32_t left = 100, std::int32_t top = 100, std::int32_t width = 60,
                       std::int32_t height = 40)
        : form(P(), "Quorvel") {
        form.SetLeft(left);
        form.SetTop(top);
        form.SetWidth(width);
        form.SetHeight(height);
        form.Show();
    }
    ~ShownForm() { P().SetOnMessage({}); }
    X11MainForm form;
};
}  // namespace desktop::x11
