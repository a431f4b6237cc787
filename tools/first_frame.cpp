// first_frame: starts a program and tells how long it took to put its first
// frame on the screen.
//
//   first_frame [--title TEXT] [--timeout SECONDS] PROGRAM [ARG...]
//
// Before starting PROGRAM it listens on the root window for the creation and
// mapping of top-level windows, and on every new top-level window for shape
// changes. The first frame is on the screen when a window of the started
// process (its _NET_WM_PID) titled TEXT (default "Quorvel") first receives a
// bounding shape: the mate shapes its window to a frame and draws that frame
// in the same step, right after. Times are taken with the monotonic clock,
// from just before the program is started to the moment the helper reads
// the server's event, so they include the event's trip from the server.
//
// Prints one line and exits, leaving the program running:
//   pid=PID mapped_ms=M first_frame_ms=F
// M is the time until the window was first mapped (shown, not yet shaped);
// a value that was not seen within the timeout (default 10 s) is "none", and
// the exit status is then 1.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>
#include <poll.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
    std::string title = "Quorvel";
    double timeoutSeconds = 10;
    std::vector<char*> command;  // null-terminated
};

bool ParseOptions(int argc, char** argv, Options& options) {
    int i = 1;
    for (; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--title" && i + 1 < argc) {
            options.title = argv[++i];
        } else if (arg == "--timeout" && i + 1 < argc) {
            options.timeoutSeconds = std::atof(argv[++i]);
        } else if (arg == "--") {
            ++i;
            break;
        } else {
            break;
        }
    }
    for (; i < argc; ++i) options.command.push_back(argv[i]);
    if (options.command.empty() || options.timeoutSeconds <= 0) return false;
    options.command.push_back(nullptr);
    return true;
}

// Windows may vanish while we look at them.
int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

// The value of a 32-bit cardinal property, if the window has one.
std::optional<long> CardinalProperty(Display* display, Window window, Atom property) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::optional<long> value;
    if (XGetWindowProperty(display, window, property, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) == Success &&
        data && format == 32 && count == 1)
        value = *reinterpret_cast<long*>(data);
    if (data) XFree(data);
    return value;
}

// _NET_WM_NAME, else WM_NAME.
std::string TitleOf(Display* display, Window window) {
    const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(display, window, netName, 0, 64, False, utf8, &type, &format, &count, &after, &data) ==
            Success &&
        data && format == 8)
        title.assign(reinterpret_cast<char*>(data), count);
    if (data) XFree(data);
    if (!title.empty()) return title;
    char* name = nullptr;
    if (XFetchName(display, window, &name) && name) {
        title = name;
        XFree(name);
    }
    return title;
}

double MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string Format(const std::optional<double>& ms) {
    if (!ms) return "none";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", *ms);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: first_frame [--title TEXT] [--timeout SECONDS] PROGRAM [ARG...]\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "first_frame: cannot open the X display\n");
        return 2;
    }
    int shapeEvent = 0, shapeError = 0;
    if (!XShapeQueryExtension(display, &shapeEvent, &shapeError)) {
        std::fprintf(stderr, "first_frame: the X display has no SHAPE extension\n");
        return 2;
    }
    XSetErrorHandler(IgnoreErrors);
    const Window root = DefaultRootWindow(display);
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);

    const Clock::time_point start = Clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, options.command[0], nullptr, nullptr, options.command.data(), environ) != 0) {
        std::fprintf(stderr, "first_frame: cannot start %s\n", options.command[0]);
        return 2;
    }

    // A window of the started process with the awaited title.
    auto isTheMate = [&](Window window) {
        const auto owner = CardinalProperty(display, window, pidAtom);
        return owner && *owner == long(pid) && TitleOf(display, window) == options.title;
    };

    // When each top-level window was first mapped; the title may come later.
    std::map<Window, double> mappedAt;
    std::optional<double> mapped, firstFrame;
    auto found = [&](Window window, double now) {
        firstFrame = now;
        const auto it = mappedAt.find(window);
        mapped = it != mappedAt.end() ? it->second : now;
    };
    const auto deadline = start + std::chrono::duration<double>(options.timeoutSeconds);
    while (!firstFrame && Clock::now() < deadline) {
        if (XPending(display) == 0) {
            pollfd fd{ConnectionNumber(display), POLLIN, 0};
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            poll(&fd, 1, int(std::max<long long>(1, left.count())));
            if (XPending(display) == 0) continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        const double now = MillisecondsSince(start);
        if (event.type == CreateNotify && event.xcreatewindow.parent == root) {
            XShapeSelectInput(display, event.xcreatewindow.window, ShapeNotifyMask);
            XFlush(display);
        } else if (event.type == MapNotify && event.xmap.event == root) {
            const Window window = event.xmap.window;
            mappedAt.emplace(window, now);
            // A shape set before we listened for it is taken when we see it.
            int bShaped = 0, cShaped = 0, xb, yb, xc, yc;
            unsigned wb, hb, wc, hc;
            if (XShapeQueryExtents(display, window, &bShaped, &xb, &yb, &wb, &hb, &cShaped, &xc, &yc, &wc, &hc) &&
                bShaped && isTheMate(window))
                found(window, now);
        } else if (event.type == shapeEvent + ShapeNotify) {
            const auto& shape = reinterpret_cast<const XShapeEvent&>(event);
            if (shape.kind == ShapeBounding && shape.shaped && isTheMate(shape.window)) found(shape.window, now);
        }
    }
    std::printf("pid=%d mapped_ms=%s first_frame_ms=%s\n", int(pid), Format(mapped).c_str(),
                Format(firstFrame).c_str());
    std::fflush(stdout);
    XCloseDisplay(display);
    return firstFrame ? 0 : 1;
}
