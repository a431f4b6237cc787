// The windows of KDE Plasma's compositor, KWin. KWin tells no client about
// other windows, so the program loads a small KWin script of its own (see
// kwin/quorvel-windows.js) through KWin's scripting interface on the
// session bus; the script calls the program back on that bus with every
// normal window, at the start and after every change.
//
// Each running cow owns a bus name of its own, test.quorvel.CowN with the
// lowest free N, and loads its script under the plugin name
// quorvel-cow-N: a script still loaded under that name belongs to a run
// that ended without unloading it (it crashed) and is replaced. The script
// is unloaded when the source is destroyed.
#pragma once

#include <systemd/sd-bus.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "desktop/x11/compositor/compositor_window_source.h"
#include "desktop/x11/compositor/session_bus.h"
#include "desktop/x11/compositor/window_report.h"

namespace desktop::x11 {

// The script, under the program's data (program_data.h).
inline constexpr const char* kKWinScriptFile = "kwin/quorvel-windows.js";

class KWinWindowSource final : public CompositorWindowSource {
public:
    // Connects to the session bus and starts loading the script read from
    // `script_path` (the program's copy of it, with the cow's bus name put
    // in, is written to $XDG_RUNTIME_DIR). The X screen's root is
    // root_width x root_height. nullptr when there is no session bus, no
    // KWin on it, or no free bus name; `why` then says which.
    static std::unique_ptr<KWinWindowSource> Open(const std::string& script_path, std::int32_t root_width,
                                                  std::int32_t root_height, std::string& why);
    ~KWinWindowSource() override;
    KWinWindowSource(const KWinWindowSource&) = delete;
    KWinWindowSource& operator=(const KWinWindowSource&) = delete;

    // Handles the bus messages that have come, as many as SessionBus reads
    // in one go; never waits for one. A backlog dropped with its
    // connection: the new one takes the bus name again and loads the
    // script again.
    void Update() override;
    const std::vector<CompositorWindow>& Windows() const override { return windows_; }
    bool Live() const override { return live_; }
    const char* Name() const override { return "kwin"; }

    // The bus name this cow owns and its script's plugin name.
    const std::string& BusName() const { return bus_name_; }
    const std::string& PluginName() const { return plugin_name_; }

private:
    KWinWindowSource(std::unique_ptr<SessionBus> bus, int slot, std::string script_text, std::int32_t root_width,
                     std::int32_t root_height);
    bool Export();
    void Reconnected();
    void StartLoading();
    void Run();
    void Report(const std::string& sender, const char* text);
    void KWinChanged(const char* new_owner);
    void CheckScript();
    void Complain(const std::string& what);

    static int OnStaleChecked(sd_bus_message* reply, void* self, sd_bus_error* error);
    static int OnStaleUnloaded(sd_bus_message* reply, void* self, sd_bus_error* error);
    static int OnScriptLoaded(sd_bus_message* reply, void* self, sd_bus_error* error);
    static int OnRun(sd_bus_message* reply, void* self, sd_bus_error* error);
    static int OnScriptChecked(sd_bus_message* reply, void* self, sd_bus_error* error);
    static int OnReport(sd_bus_message* message, void* self, sd_bus_error* error);
    static int OnKWinOwner(sd_bus_message* message, void* self, sd_bus_error* error);
    static int OnKWinOwnerChanged(sd_bus_message* message, void* self, sd_bus_error* error);
    static int OnNameTakenAgain(sd_bus_message* reply, void* self, sd_bus_error* error);

    std::unique_ptr<SessionBus> bus_;
    std::string bus_name_;
    std::string plugin_name_;
    std::string script_file_;
    std::string script_text_;
    std::string kwin_owner_;
    std::int32_t root_width_;
    std::int32_t root_height_;
    bool live_ = false;
    bool complained_ = false;
    bool said_cut_ = false;  // that a report was cut
    // Started by this source and not known to be gone; while so, whether it
    // is still loaded is asked now and then.
    bool script_running_ = false;
    bool checking_script_ = false;
    std::chrono::steady_clock::time_point next_script_check_{};
    ReportedWindowIds ids_;
    std::vector<CompositorWindow> windows_;
};

}  // namespace desktop::x11
