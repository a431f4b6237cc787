#include "desktop/x11/x11_message_transport.h"

#include "desktop/x11/x11_error_trap.h"

namespace desktop::x11 {

MessageTransport::MessageTransport(Display* display)
    : display_(display), messageAtom_(XInternAtom(display, "_QUORVEL_MESSAGE", False)) {}

bool MessageTransport::Send(WindowHandle target, std::uint32_t message, std::intptr_t wParam,
                            std::intptr_t lParam) const {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.display = display_;
    event.xclient.window = Window(target);
    event.xclient.message_type = messageAtom_;
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(message);
    event.xclient.data.l[1] = long(wParam);
    event.xclient.data.l[2] = long(lParam);
    // The window may have gone; that is no error of ours.
    XErrorTrap trap(display_);
    XSendEvent(display_, Window(target), False, NoEventMask, &event);
    return !trap.Failed();
}

std::optional<TMsg> MessageTransport::Decode(const XClientMessageEvent& event) const {
    if (!IsMessage(event) || event.format != 32) return std::nullopt;
    return TMsg{WindowHandle(event.window), std::uint32_t(event.data.l[0]), std::intptr_t(event.data.l[1]),
                std::intptr_t(event.data.l[2])};
}

}  // namespace desktop::x11
