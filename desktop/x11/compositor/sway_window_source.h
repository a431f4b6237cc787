// The windows of sway (and of other desktops speaking i3's IPC), from its
// IPC socket: the tree (GET_TREE), read again at the next probe round when
// sway reports a change of windows, workspaces or outputs. sway reports no
// move or resize of a floating window: while one is shown the tree is also
// read again once a second, and at every round while such a reading finds
// that something moved (a window being dragged).
//
// Nothing waits on sway: connecting, asking and reading return at once, the
// tree's reply is taken over the rounds it needs to come, and one round
// reads a bounded number of bytes from each connection. A sway that does
// not answer within kTreeReplyDeadline, or a tree the reader refuses, leaves
// the source answering nothing (the probe answers from X11) until a new
// connection gives a tree; the first such failure is said on stderr.
//
// Cost (docs/performance.md): one reading is a round trip and about 8 KB of
// JSON; the wake-ups of the round trip cost more than the parsing. Read at
// every step it doubled the cow's CPU use; read as above, the cow's CPU on
// sway stays within twice its figure on X11.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "desktop/x11/compositor/compositor_window_source.h"
#include "desktop/x11/compositor/sway_ipc.h"

namespace desktop::x11 {

class SwayWindowSource : public CompositorWindowSource {
public:
    // The socket paths to try, in order; asked again at every attempt to
    // connect (a restarted sway opens a socket of a new name).
    using SocketPaths = std::function<std::vector<std::string>()>;

    explicit SwayWindowSource(SocketPaths socket_paths);

    void Update() override;
    const std::vector<CompositorWindow>& Windows() const override { return windows_; }
    bool Live() const override { return live_; }
    const char* Name() const override { return "sway"; }

    // How many times the tree was read (for the benchmark and tests).
    long TreeReads() const { return tree_reads_; }

private:
    bool Connect();
    void Disconnect();
    // Reads the events that came; false when the connection was lost.
    bool TakeEvents();
    bool AskTree(bool on_event);
    // Takes the tree's reply when it has come; false when the connection
    // was lost, the reply is late or the tree is refused.
    bool TakeTree(std::chrono::steady_clock::time_point now);
    bool UseTree(const std::string& reply);
    void Complain(const std::string& what);

    SocketPaths socket_paths_;
    SwayIpcConnection events_;    // subscribed to window, workspace and output events
    SwayIpcConnection requests_;  // GET_TREE
    std::vector<CompositorWindow> windows_;
    bool floating_window_shown_ = false;
    // A reading without an event found windows moved: read at every round.
    bool moving_ = false;
    std::chrono::steady_clock::time_point next_silent_read_{};
    bool live_ = false;
    bool tree_stale_ = true;
    // A GET_TREE is on its way; its reply is due by tree_due_.
    bool tree_asked_ = false;
    bool asked_on_event_ = false;
    std::chrono::steady_clock::time_point tree_due_{};
    bool complained_ = false;
    bool complained_of_cut_ = false;
    std::chrono::steady_clock::time_point next_attempt_{};
    long tree_reads_ = 0;
};

// The sockets of the session: SWAYSOCK, I3SOCK, then sway's own sockets in
// XDG_RUNTIME_DIR (sway-ipc.<uid>.<pid>.sock), newest first.
std::vector<std::string> SessionSwaySockets();

}  // namespace desktop::x11
