// The windows of GNOME Shell. The Shell tells no client about other
// windows, so Quorvel ships a GNOME Shell extension (see gnome/) that
// exports them on the Shell's own connection to the session bus:
// org.gnome.Shell /test/quorvel/Windows test.quorvel.Windows, GetWindows
// answering with a JSON report (window_report.h) and WindowsChanged after
// every change. The source asks again at each WindowsChanged, without
// waiting for the answer.
//
// GNOME starts a newly installed extension only at the next login: until
// the extension answers the source is not live, and it says so once.
#pragma once

#include <systemd/sd-bus.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "desktop/x11/compositor/compositor_window_source.h"
#include "desktop/x11/compositor/session_bus.h"
#include "desktop/x11/compositor/window_report.h"

namespace desktop::x11 {

inline constexpr const char* kGnomeExtensionUuid = "quorvel@quorvel.test";

class GnomeWindowSource final : public CompositorWindowSource {
public:
    // Connects to the session bus and asks the extension for the windows.
    // The X screen's root is root_width x root_height; `messages` takes the
    // one line said when the extension does not answer. nullptr when there
    // is no session bus or no GNOME Shell on it; `why` then says which.
    static std::unique_ptr<GnomeWindowSource> Open(std::int32_t root_width, std::int32_t root_height,
                                                   std::ostream& messages, std::string& why);
    ~GnomeWindowSource() override;
    GnomeWindowSource(const GnomeWindowSource&) = delete;
    GnomeWindowSource& operator=(const GnomeWindowSource&) = delete;

    // Handles the bus messages that have come, as many as SessionBus reads
    // in one go; never waits for one. A backlog dropped with its
    // connection: the new one follows the Shell and asks again.
    void Update() override;
    const std::vector<CompositorWindow>& Windows() const override { return windows_; }
    bool Live() const override { return live_; }
    bool HasAnswered() const override { return answered_; }
    const char* Name() const override { return "gnome"; }

private:
    GnomeWindowSource(std::unique_ptr<SessionBus> bus, std::int32_t root_width, std::int32_t root_height,
                      std::ostream& messages);
    bool Follow();
    void Reconnected();
    void Ask();
    void Answered(sd_bus_message* reply);
    void ShellChanged(const char* new_owner);

    static int OnAnswer(sd_bus_message* reply, void* self, sd_bus_error* error);
    static int OnWindowsChanged(sd_bus_message* message, void* self, sd_bus_error* error);
    static int OnShellOwnerChanged(sd_bus_message* message, void* self, sd_bus_error* error);

    std::unique_ptr<SessionBus> bus_;
    std::int32_t root_width_;
    std::int32_t root_height_;
    std::ostream& messages_;
    bool asking_ = false;
    bool ask_again_ = false;
    bool live_ = false;
    bool answered_ = false;
    bool said_not_running_ = false;
    bool said_cut_ = false;
    // When the windows are asked for again without a signal.
    std::chrono::steady_clock::time_point next_check_{};
    ReportedWindowIds ids_;
    std::vector<CompositorWindow> windows_;
};

// The line said once when the extension does not answer: `installed` tells
// whether its files are in one of GNOME's extension folders.
std::string GnomeExtensionNotRunningMessage(bool installed);

// Whether the extension is installed for this user or for every user.
bool GnomeExtensionInstalled();

}  // namespace desktop::x11
