// shaped_mover: the X work of a walking cow's step and nothing else, as the
// floor that the growth benchmark (scripts/measure-growth.sh) sets a cow's
// step against.
//
//   shaped_mover [INTERVAL_MS]
//
// Shows an override-redirect window of 80 x 42 with two stored frames (a
// pixmap and a 1-bit mask each) and, every INTERVAL_MS (250 by default),
// does what the cow's window does at a walking step: hides the window with
// an empty shape, makes the other frame its background, moves it 8 pixels,
// gives it that frame's outline from the stored mask, and flushes once. A
// second connection selects the root window's SubstructureNotify and reads
// what came at each step, as the cow's window tree does. Runs until killed.
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>
#include <sys/select.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>

namespace {

constexpr int kWidth = 80;
constexpr int kHeight = 42;

struct Frame {
    Pixmap pixels = 0;
    Pixmap mask = 0;
};

// A frame of one colour whose outline is some forty short bands, about as
// many rectangles as a cow's frame has.
Frame MakeFrame(Display* display, Window root, int depth, unsigned long colour, int shift) {
    Frame frame;
    frame.mask = XCreatePixmap(display, root, kWidth, kHeight, 1);
    GC maskGc = XCreateGC(display, frame.mask, 0, nullptr);
    XSetForeground(display, maskGc, 0);
    XFillRectangle(display, frame.mask, maskGc, 0, 0, kWidth, kHeight);
    XSetForeground(display, maskGc, 1);
    for (int band = 0; band < kHeight; ++band)
        XFillRectangle(display, frame.mask, maskGc, (band * 7 + shift) % 60, band, 20, 1);
    XFreeGC(display, maskGc);
    frame.pixels = XCreatePixmap(display, root, kWidth, kHeight, unsigned(depth));
    GC gc = XCreateGC(display, frame.pixels, 0, nullptr);
    XSetForeground(display, gc, colour);
    XFillRectangle(display, frame.pixels, gc, 0, 0, kWidth, kHeight);
    XFreeGC(display, gc);
    return frame;
}

// Root events that came on the second connection, read without waiting.
void DrainRootEvents(xcb_connection_t* connection) {
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) std::free(event);
}

// Waits until the deadline, answering the main connection's events meanwhile.
void WaitUntil(Display* display, std::chrono::steady_clock::time_point deadline) {
    const int fd = ConnectionNumber(display);
    for (auto now = std::chrono::steady_clock::now(); now < deadline; now = std::chrono::steady_clock::now()) {
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - now).count();
        timeval timeout{time_t(left / 1000000), suseconds_t(left % 1000000)};
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(fd, &readable);
        select(fd + 1, &readable, nullptr, nullptr, &timeout);
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int interval_ms = argc > 1 ? std::atoi(argv[1]) : 250;
    if (interval_ms <= 0) {
        std::fprintf(stderr, "usage: shaped_mover [INTERVAL_MS]\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    xcb_connection_t* events = xcb_connect(nullptr, nullptr);
    if (!display || xcb_connection_has_error(events)) {
        std::fprintf(stderr, "shaped_mover: cannot open the display\n");
        return 1;
    }
    const xcb_window_t xcbRoot = xcb_setup_roots_iterator(xcb_get_setup(events)).data->root;
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(events, xcbRoot, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(events);

    const int screen = DefaultScreen(display);
    const Window root = RootWindow(display, screen);
    const int depth = DefaultDepth(display, screen);
    const Frame frames[2] = {MakeFrame(display, root, depth, 0x224488, 0), MakeFrame(display, root, depth, 0x884422, 3)};

    // Each copy somewhere else on the screen.
    std::minstd_rand place{std::minstd_rand::result_type(getpid())};
    int x = int(place() % 900);
    int dx = 8;
    const int y = 100 + int(place() % 500);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    const Window window = XCreateWindow(display, root, x, y, kWidth, kHeight, 0, CopyFromParent, InputOutput,
                                        CopyFromParent, CWOverrideRedirect, &attributes);
    XSetWindowBackgroundPixmap(display, window, frames[0].pixels);
    XShapeCombineMask(display, window, ShapeBounding, 0, 0, frames[0].mask, ShapeSet);
    XMapWindow(display, window);
    XFlush(display);

    auto next = std::chrono::steady_clock::now();
    for (int shown = 0;; shown ^= 1) {
        next += std::chrono::milliseconds(interval_ms);
        WaitUntil(display, next);
        DrainRootEvents(events);
        if (x + dx > 900 || x + dx < 20) dx = -dx;
        x += dx;
        const Frame& frame = frames[shown ^ 1];
        XShapeCombineRectangles(display, window, ShapeBounding, 0, 0, nullptr, 0, ShapeSet, YXBanded);
        XSetWindowBackgroundPixmap(display, window, frame.pixels);
        XMoveWindow(display, window, x, y);
        XShapeCombineMask(display, window, ShapeBounding, 0, 0, frame.mask, ShapeSet);
        XFlush(display);
    }
}
