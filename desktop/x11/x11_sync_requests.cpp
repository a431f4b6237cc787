#include "desktop/x11/x11_sync_requests.h"

#include "desktop/x11/x11_error_trap.h"

namespace desktop::x11 {

SyncRequests::SyncRequests(Display* display)
    : display_(display), atom_(XInternAtom(display, "_QUORVEL_SYNC", False)) {}

bool SyncRequests::Take(const XClientMessageEvent& event) {
    if (event.message_type != atom_) return false;
    if (event.format == 32) pending_.push_back(Request{event.window, Window(event.data.l[0]), event.data.l[1]});
    return true;
}

void SyncRequests::AnswerAll() {
    if (pending_.empty()) return;
    // The requester may have gone meanwhile; that is no error of ours. The
    // trap's end waits for the server, so the answers have gone out.
    XErrorTrap trap(display_);
    for (const Request& request : pending_) {
        XEvent answer{};
        answer.xclient.type = ClientMessage;
        answer.xclient.display = display_;
        answer.xclient.window = request.replyTo;
        answer.xclient.message_type = atom_;
        answer.xclient.format = 32;
        answer.xclient.data.l[0] = long(request.to);
        answer.xclient.data.l[1] = request.value;
        XSendEvent(display_, request.replyTo, False, NoEventMask, &answer);
    }
    pending_.clear();
}

}  // namespace desktop::x11
