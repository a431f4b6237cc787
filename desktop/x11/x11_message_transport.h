// Window messages between processes, over X.
//
// A message posted to a window that belongs to another process travels as an
// X ClientMessage event sent to that window:
//   message_type  the atom "_QUORVEL_MESSAGE"
//   format        32
//   data.l[0]     the message number
//   data.l[1]     wParam
//   data.l[2]     lParam
// The three values cross the wire as 32-bit signed integers. Any client may
// send such an event to one of our windows (XSendEvent with an empty event
// mask reaches the window's creator); it is queued exactly like a message
// posted inside the process, with hwnd = that window. Events of that type with
// another format are ignored.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <optional>

#include "desktop/types.h"

namespace desktop::x11 {

class MessageTransport {
public:
    explicit MessageTransport(Display* display);

    // Sends the message to another program's window; false when the window
    // has gone (no error of ours).
    bool Send(WindowHandle target, std::uint32_t message, std::intptr_t wParam, std::intptr_t lParam) const;

    // Whether the event is of the message type, whatever its content.
    bool IsMessage(const XClientMessageEvent& event) const { return event.message_type == messageAtom_; }
    // The message the event carries; none for an event of another type or
    // format.
    std::optional<TMsg> Decode(const XClientMessageEvent& event) const;

private:
    Display* display_;
    Atom messageAtom_;
};

}  // namespace desktop::x11
