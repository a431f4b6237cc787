// Round trips for other clients: a way to wait until the program has caught
// up with everything sent to it so far, instead of sleeping. Tests use it to
// read the program's state only once it has handled their input.
//
// The request: an X ClientMessage sent to one of our windows (XSendEvent,
// empty event mask)
//   message_type  the atom "_QUORVEL_SYNC"
//   format        32
//   data.l[0]     a window of the requesting client, where the answer goes
//   data.l[1]     any value, returned unchanged
// The answer: a ClientMessage of the same type and format sent to that
// window, data.l[0] = the window the request went to, data.l[1] = the value.
// It goes out once every event that reached us before the request has been
// handled, the messages those events queued for the hook included. Requests
// of another format are dropped.
#pragma once

#include <X11/Xlib.h>

#include <vector>

namespace desktop::x11 {

class SyncRequests {
public:
    explicit SyncRequests(Display* display);

    // Takes `event` when it is a sync request (true), to be answered later;
    // false for any other event.
    bool Take(const XClientMessageEvent& event);
    // Answers every request taken so far, oldest first.
    void AnswerAll();

private:
    struct Request {
        Window to;       // the window the request was sent to
        Window replyTo;  // the requester's window
        long value;
    };

    Display* display_;
    Atom atom_;
    std::vector<Request> pending_;
};

}  // namespace desktop::x11
