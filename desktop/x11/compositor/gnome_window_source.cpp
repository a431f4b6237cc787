#include "desktop/x11/compositor/gnome_window_source.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>

namespace desktop::x11 {

namespace {

constexpr const char* kShell = "org.gnome.Shell";
constexpr const char* kPath = "/test/quorvel/Windows";
constexpr const char* kInterface = "test.quorvel.Windows";
// How often the windows are asked for without a signal: a disabled
// extension is noticed within this time.
constexpr auto kCheckInterval = std::chrono::milliseconds(500);

// A relative XDG_DATA_HOME is ignored; with HOME=/home/ann the result is then
// /home/ann/.local/share.
std::filesystem::path UserDataFolder() {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data && *data == '/') return data;
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home ? home : "") / ".local" / "share";
}

}  // namespace

// The error_code overload makes a folder that cannot be looked into count as "not here" instead of
// throwing.
bool GnomeExtensionInstalled() {
    std::error_code error;
    for (const auto& folder :
         {UserDataFolder(), std::filesystem::path("/usr/share"), std::filesystem::path("/usr/local/share")})
        if (std::filesystem::exists(folder / "gnome-shell" / "extensions" / kGnomeExtensionUuid / "metadata.json",
                                    error))
            return true;
    return false;
}

std::string GnomeExtensionNotRunningMessage(bool installed) {
    if (!installed)
        return "quorvel: on GNOME the cow needs its Shell extension to see the windows of Wayland programs; "
               "install "
               "it with 'quorvel --gnome-extension install' and log in again. Until then it walks on the windows "
               "of "
               "X11 programs and on the bottom of the screen.";
    return "quorvel: the cow's GNOME Shell extension is installed but not running: GNOME starts it at the next "
           "login (or enable it in the Extensions app). Until then the cow walks on the windows of X11 programs "
           "and on the bottom of the screen.";
}

std::unique_ptr<GnomeWindowSource> GnomeWindowSource::Open(std::int32_t root_width, std::int32_t root_height,
                                                           std::ostream& messages, std::string& why) {
    auto bus = SessionBus::Open(messages);
    if (!bus) {
        why = "no session bus";
        return nullptr;
    }
    if (!bus->NameHasOwner(kShell)) {
        why = "GNOME Shell is not on the session bus";
        return nullptr;
    }
    std::unique_ptr<GnomeWindowSource> source(
        new GnomeWindowSource(std::move(bus), root_width, root_height, messages));
    if (!source->Follow()) {
        why = "cannot follow the Shell's signals";
        return nullptr;
    }
    source->Ask();
    return source;
}

GnomeWindowSource::GnomeWindowSource(std::unique_ptr<SessionBus> bus, std::int32_t root_width,
                                     std::int32_t root_height, std::ostream& messages)
    : bus_(std::move(bus)), root_width_(root_width), root_height_(root_height), messages_(messages) {}

GnomeWindowSource::~GnomeWindowSource() = default;

bool GnomeWindowSource::Follow() {
    // The daemon matches a well-known sender against its owner of the moment.
    if (sd_bus_match_signal(bus_->Get(), nullptr, kShell, kPath, kInterface, "WindowsChanged",
                            &GnomeWindowSource::OnWindowsChanged, this) < 0)
        return false;
    return sd_bus_match_signal(bus_->Get(), nullptr, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                               "org.freedesktop.DBus", "NameOwnerChanged", &GnomeWindowSource::OnShellOwnerChanged,
                               this) >= 0;
}

// One question on its way at a time; a change meanwhile asks once more
// when the answer is in.
void GnomeWindowSource::Ask() {
    if (asking_) {
        ask_again_ = true;
        return;
    }
    if (sd_bus_call_method_async(bus_->Get(), nullptr, kShell, kPath, kInterface, "GetWindows",
                                 &GnomeWindowSource::OnAnswer, this, "") >= 0)
        asking_ = true;
}

int GnomeWindowSource::OnAnswer(sd_bus_message* reply, void* self, sd_bus_error*) {
    static_cast<GnomeWindowSource*>(self)->Answered(reply);
    return 0;
}

void GnomeWindowSource::Answered(sd_bus_message* reply) {
    asking_ = false;
    answered_ = true;
    const char* text = nullptr;
    if (sd_bus_message_is_method_error(reply, nullptr) > 0 || sd_bus_message_read(reply, "s", &text) < 0 ||
        !text) {
        live_ = false;
        windows_.clear();
        if (!said_not_running_)
            messages_ << GnomeExtensionNotRunningMessage(GnomeExtensionInstalled()) << std::endl;
        said_not_running_ = true;
    } else if (auto report = ParseWindowReport(text)) {
        if (report->cut && !said_cut_)
            messages_ << "quorvel: GNOME Shell reported more windows than the cow keeps; it sees the topmost "
                      << kReportMostWindows << std::endl;
        said_cut_ = said_cut_ || report->cut;
        ids_.Assign(report->windows);
        windows_ = ToRootCoordinates(*report, root_width_, root_height_);
        live_ = true;
    } else {
        // A report that cannot be read says nothing known: no stale list.
        live_ = false;
        windows_.clear();
    }
    if (ask_again_) {
        ask_again_ = false;
        Ask();
    }
}

int GnomeWindowSource::OnWindowsChanged(sd_bus_message*, void* self, sd_bus_error*) {
    static_cast<GnomeWindowSource*>(self)->Ask();
    return 0;
}

int GnomeWindowSource::OnShellOwnerChanged(sd_bus_message* message, void* self, sd_bus_error*) {
    const char *name = nullptr, *old_owner = nullptr, *new_owner = nullptr;
    if (sd_bus_message_read(message, "sss", &name, &old_owner, &new_owner) < 0 || !name) return 0;
    if (std::string(name) == kShell) static_cast<GnomeWindowSource*>(self)->ShellChanged(new_owner);
    return 0;
}

// A restarted Shell starts its extensions again: ask the new one.
void GnomeWindowSource::ShellChanged(const char* new_owner) {
    // The old Shell's windows go at once, not when the new one answers.
    live_ = false;
    windows_.clear();
    // An empty new owner means the name has left the bus. If a question to the old Shell is still
    // open, Ask() only notes the wish, and the new Shell is asked once that one ends.
    if (new_owner && *new_owner) Ask();
}

// The question on its way went with the old connection. The windows last
// reported are kept: the Shell's answer on the new one replaces them.
void GnomeWindowSource::Reconnected() {
    asking_ = false;
    ask_again_ = false;
    Follow();
    Ask();
}

void GnomeWindowSource::Update() {
    if (bus_->ReadSome() == SessionBus::Read::kReplaced) Reconnected();
    // A disabled extension takes its object off the bus without a word:
    // asking now and then finds that out (an error answer) and finds it back.
    const auto now = std::chrono::steady_clock::now();
    if (now >= next_check_) {
        next_check_ = now + kCheckInterval;
        if (!asking_) Ask();
    }
}

}  // namespace desktop::x11
