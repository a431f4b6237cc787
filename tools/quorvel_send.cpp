// quorvel-send WINDOW MESSAGE [WPARAM [LPARAM]]
//
// Posts a message to a running cow: sends its window (an X window id, in
// decimal or 0x hexadecimal) a ClientMessage of type _QUORVEL_MESSAGE,
// format 32, with data.l[0] = MESSAGE, l[1] = WPARAM, l[2] = LPARAM (both 0
// when left out). The cow queues it like a message posted inside its own
// process; 1424 and 1425 are the meet messages.
//
// Example: quorvel-send $(xdotool search --name '^Quorvel$' | head -1) 1425
//
// Exit status: 0 when the event was sent, 1 when the display cannot be
// opened or the window does not exist, 2 for wrong arguments.
#include <X11/Xlib.h>

#include <cerrno>
#include <cstdint>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

std::optional<long> ParseNumber(const char* text, long min, long max) {
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 0);
    if (errno != 0 || end == text || *end != '\0' || value < min || value > max) return std::nullopt;
    return long(value);
}

bool windowMissing = false;

int RecordError(Display*, XErrorEvent* error) {
    if (error->error_code == BadWindow) windowMissing = true;
    return 0;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: quorvel-send WINDOW MESSAGE [WPARAM [LPARAM]]\n"
                 "  WINDOW   the cow's X window id (decimal or 0x...)\n"
                 "  MESSAGE  the message number, e.g. 1424 or 1425\n"
                 "  WPARAM, LPARAM  32-bit signed integers, 0 when left out\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 5) return Usage();
    const auto window = ParseNumber(argv[1], 1, 0xFFFFFFFFL);
    const auto message = ParseNumber(argv[2], 0, 0xFFFFFFFFL);
    const auto wParam = argc > 3 ? ParseNumber(argv[3], INT32_MIN, INT32_MAX) : std::optional<long>(0);
    const auto lParam = argc > 4 ? ParseNumber(argv[4], INT32_MIN, INT32_MAX) : std::optional<long>(0);
    if (!window || !message || !wParam || !lParam) return Usage();

    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "quorvel-send: cannot open the X display '%s'\n", XDisplayName(nullptr));
        return 1;
    }
    XSetErrorHandler(RecordError);

    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = Window(*window);
    event.xclient.message_type = XInternAtom(display, "_QUORVEL_MESSAGE", False);
    event.xclient.format = 32;
    // The numbers cross the wire as 32-bit values; the message number keeps
    // its bit pattern.
    event.xclient.data.l[0] = long(std::int32_t(std::uint32_t(*message)));
    event.xclient.data.l[1] = *wParam;
    event.xclient.data.l[2] = *lParam;
    XSendEvent(display, Window(*window), False, NoEventMask, &event);
    XSync(display, False);
    XCloseDisplay(display);

    if (windowMissing) {
        std::fprintf(stderr, "quorvel-send: no window %s\n", argv[1]);
        return 1;
    }
    return 0;
}
