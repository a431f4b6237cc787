// The windows of sway (and of other desktops speaking i3's IPC), from its
// IPC socket: the tree (GET_TREE), read again when sway reports a change of
// windows, workspaces or outputs, and at every probe round while a floating
// window is shown, since sway reports no move or resize of a floating
// window.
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
    bool ReadTree();

    SocketPaths socket_paths_;
    SwayIpcConnection events_;    // subscribed to window, workspace and output events
    SwayIpcConnection requests_;  // GET_TREE
    std::vector<CompositorWindow> windows_;
    bool floating_window_shown_ = false;
    bool live_ = false;
    bool tree_stale_ = true;
    std::chrono::steady_clock::time_point next_attempt_{};
    long tree_reads_ = 0;
};

// The sockets of the session: SWAYSOCK, I3SOCK, then sway's own sockets in
// XDG_RUNTIME_DIR (sway-ipc.<uid>.<pid>.sock), newest first.
std::vector<std::string> SessionSwaySockets();

}  // namespace desktop::x11
