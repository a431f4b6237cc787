#include "desktop/x11/compositor/kwin_window_source.h"

#include <systemd/sd-bus.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "desktop/x11/compositor/own_file.h"

namespace desktop::x11 {

namespace {

constexpr const char* kKWin = "org.kde.KWin";
constexpr const char* kScripting = "org.kde.kwin.Scripting";
// How often the source asks whether its script is still loaded.
constexpr auto kScriptCheckInterval = std::chrono::milliseconds(500);
constexpr const char* kReportPath = "/test/quorvel/KWinWindows";
constexpr const char* kReportInterface = "test.quorvel.KWinWindows";
// More cows than this on one desktop find no bus name.
constexpr int kMostCows = 64;

std::string BusNameOf(int slot) { return "test.quorvel.Cow" + std::to_string(slot); }
std::string PluginNameOf(int slot) { return "quorvel-cow-" + std::to_string(slot); }

std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return {};
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Where the script's copy goes: a folder of the user's own.
std::filesystem::path ScriptFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::filesystem::path base = runtime && *runtime == '/' ? runtime : std::filesystem::temp_directory_path();
    return base / ("quorvel-" + std::to_string(getuid()));
}

// KWin runs what the folder holds: it must be the user's own, a real
// folder, closed to others (where it lies in /tmp, another user could have
// made it first).
bool MakeOwnFolder(const std::filesystem::path& folder) {
    mkdir(folder.c_str(), 0700);
    struct stat status;
    if (lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != getuid()) return false;
    return chmod(folder.c_str(), 0700) == 0;
}

bool IsError(sd_bus_message* reply) { return sd_bus_message_is_method_error(reply, nullptr) > 0; }

std::string ErrorText(sd_bus_message* reply) {
    const sd_bus_error* error = sd_bus_message_get_error(reply);
    return error && error->message ? error->message : error && error->name ? error->name : "unknown error";
}

}  // namespace

std::unique_ptr<KWinWindowSource> KWinWindowSource::Open(const std::string& script_path, std::int32_t root_width,
                                                         std::int32_t root_height, std::string& why) {
    std::string script = ReadFile(script_path);
    if (script.empty()) {
        why = "cannot read " + script_path;
        return nullptr;
    }
    auto bus = SessionBus::Open(std::cerr);
    if (!bus) {
        why = "no session bus";
        return nullptr;
    }
    // One round trip at the start: is KWin there at all?
    if (!bus->NameHasOwner(kKWin)) {
        why = "KWin is not on the session bus";
        return nullptr;
    }

    for (int slot = 1; slot <= kMostCows; ++slot) {
        // Without SD_BUS_NAME_QUEUE a name that another cow owns is refused.
        if (sd_bus_request_name(bus->Get(), BusNameOf(slot).c_str(), 0) < 0) continue;
        std::unique_ptr<KWinWindowSource> source(
            new KWinWindowSource(std::move(bus), slot, std::move(script), root_width, root_height));
        if (!source->Export()) {
            why = "cannot export the report object";
            return nullptr;
        }
        source->StartLoading();
        return source;
    }
    why = "no free bus name";
    return nullptr;
}

KWinWindowSource::KWinWindowSource(std::unique_ptr<SessionBus> bus, int slot, std::string script_text,
                                   std::int32_t root_width, std::int32_t root_height)
    : bus_(std::move(bus)),
      bus_name_(BusNameOf(slot)),
      plugin_name_(PluginNameOf(slot)),
      script_file_((ScriptFolder() / ("kwin-" + plugin_name_ + ".js")).string()),
      script_text_("var quorvelBusName = \"" + bus_name_ + "\";\n" + script_text),
      root_width_(root_width),
      root_height_(root_height) {}

KWinWindowSource::~KWinWindowSource() {
    // Waits for KWin's answer (bounded by sd-bus's call timeout): once it is
    // back the script is gone. Also when the loading had not finished: the
    // call comes after the load on the same connection.
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_call_method(bus_->Get(), kKWin, "/Scripting", kScripting, "unloadScript", &error, nullptr, "s",
                       plugin_name_.c_str());
    sd_bus_error_free(&error);
    std::error_code ignored;
    std::filesystem::remove(script_file_, ignored);
}

bool KWinWindowSource::Export() {
    static const sd_bus_vtable kVtable[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("Report", "s", "", &KWinWindowSource::OnReport, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_VTABLE_END,
    };
    if (sd_bus_add_object_vtable(bus_->Get(), nullptr, kReportPath, kReportInterface, kVtable, this) < 0) return false;
    // A restarted KWin has lost the script: load it again.
    return sd_bus_match_signal(bus_->Get(), nullptr, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                               "org.freedesktop.DBus", "NameOwnerChanged", &KWinWindowSource::OnKWinOwnerChanged,
                               this) >= 0;
}

// The steps, each on the answer to the one before: KWin's unique name (only
// its reports are taken), whether a script of a crashed run holds the
// plugin name (then unload it), load, run.
// Windows already reported stay until the new script reports (after a
// dropped backlog they are still the desktop's).
void KWinWindowSource::StartLoading() {
    if (!MakeOwnFolder(ScriptFolder())) {
        live_ = false;
        return Complain("cannot make a folder of its own " + ScriptFolder().string());
    }
    const std::filesystem::path script(script_file_);
    const std::string unwritten =
        WriteOwnFile(script.parent_path(), script.filename().string(), script_text_);
    if (!unwritten.empty()) {
        live_ = false;
        return Complain(unwritten);
    }
    sd_bus_call_method_async(bus_->Get(), nullptr, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                             "org.freedesktop.DBus", "GetNameOwner", &KWinWindowSource::OnKWinOwner, this, "s",
                             kKWin);
    sd_bus_call_method_async(bus_->Get(), nullptr, kKWin, "/Scripting", kScripting, "isScriptLoaded",
                             &KWinWindowSource::OnStaleChecked, this, "s", plugin_name_.c_str());
}

int KWinWindowSource::OnKWinOwner(sd_bus_message* reply, void* self, sd_bus_error*) {
    const char* owner = nullptr;
    if (!IsError(reply) && sd_bus_message_read(reply, "s", &owner) >= 0 && owner)
        static_cast<KWinWindowSource*>(self)->kwin_owner_ = owner;
    return 0;
}

int KWinWindowSource::OnStaleChecked(sd_bus_message* reply, void* self, sd_bus_error*) {
    auto* source = static_cast<KWinWindowSource*>(self);
    int loaded = 0;
    if (IsError(reply)) {
        source->Complain("KWin's scripting is not there: " + ErrorText(reply));
        return 0;
    }
    sd_bus_message_read(reply, "b", &loaded);
    if (loaded) {
        sd_bus_call_method_async(source->bus_->Get(), nullptr, kKWin, "/Scripting", kScripting, "unloadScript",
                                 &KWinWindowSource::OnStaleUnloaded, self, "s", source->plugin_name_.c_str());
        return 0;
    }
    return OnStaleUnloaded(nullptr, self, nullptr);
}

int KWinWindowSource::OnStaleUnloaded(sd_bus_message*, void* self, sd_bus_error*) {
    auto* source = static_cast<KWinWindowSource*>(self);
    sd_bus_call_method_async(source->bus_->Get(), nullptr, kKWin, "/Scripting", kScripting, "loadScript",
                             &KWinWindowSource::OnScriptLoaded, self, "ss", source->script_file_.c_str(),
                             source->plugin_name_.c_str());
    return 0;
}

int KWinWindowSource::OnScriptLoaded(sd_bus_message* reply, void* self, sd_bus_error*) {
    auto* source = static_cast<KWinWindowSource*>(self);
    std::int32_t id = -1;
    if (IsError(reply) || sd_bus_message_read(reply, "i", &id) < 0 || id < 0) {
        source->Complain("KWin did not load the window script " + source->script_file_);
        return 0;
    }
    source->Run();
    return 0;
}

// Scripting.start runs every loaded script that is not running yet. The
// object a loaded script gets on the bus (KWin 5: /<id>) is no way to run
// it: KWin 5 numbers scripts by their count, so after an unload a new
// script's number can be an older one's, whose object then answers.
void KWinWindowSource::Run() {
    sd_bus_call_method_async(bus_->Get(), nullptr, kKWin, "/Scripting", kScripting, "start", &KWinWindowSource::OnRun,
                             this, "");
}

int KWinWindowSource::OnRun(sd_bus_message* reply, void* self, sd_bus_error*) {
    auto* source = static_cast<KWinWindowSource*>(self);
    if (IsError(reply)) {
        source->Complain("KWin did not run the window script");
        return 0;
    }
    source->script_running_ = true;
    return 0;
}

// Another client may unload the script (KWin sends no word of it): the
// windows it reported then go stale. Asked twice a second, at the cost of
// one small call; a script found gone is loaded again.
void KWinWindowSource::CheckScript() {
    const auto now = std::chrono::steady_clock::now();
    if (!script_running_ || checking_script_ || now < next_script_check_) return;
    next_script_check_ = now + kScriptCheckInterval;
    if (sd_bus_call_method_async(bus_->Get(), nullptr, kKWin, "/Scripting", kScripting, "isScriptLoaded",
                                 &KWinWindowSource::OnScriptChecked, this, "s", plugin_name_.c_str()) >= 0)
        checking_script_ = true;
}

int KWinWindowSource::OnScriptChecked(sd_bus_message* reply, void* self, sd_bus_error*) {
    auto* source = static_cast<KWinWindowSource*>(self);
    source->checking_script_ = false;
    int loaded = 1;
    if (IsError(reply) || sd_bus_message_read(reply, "b", &loaded) < 0 || loaded || !source->script_running_)
        return 0;
    source->script_running_ = false;
    source->live_ = false;
    source->windows_.clear();
    source->StartLoading();
    return 0;
}

int KWinWindowSource::OnReport(sd_bus_message* message, void* self, sd_bus_error*) {
    const char* text = nullptr;
    if (sd_bus_message_read(message, "s", &text) >= 0 && text) {
        const char* sender = sd_bus_message_get_sender(message);
        static_cast<KWinWindowSource*>(self)->Report(sender ? sender : "", text);
    }
    return sd_bus_reply_method_return(message, "");
}

void KWinWindowSource::Report(const std::string& sender, const char* text) {
    // Only KWin speaks for the windows; until its name is known, nobody.
    if (kwin_owner_.empty() || sender != kwin_owner_) return;
    auto report = ParseWindowReport(text);
    if (!report) return Complain("the window script sent what it should not");
    if (report->cut && !said_cut_) {
        said_cut_ = true;
        std::cerr << "quorvel: KWin reported more windows than the cow keeps; it sees the topmost "
                  << kReportMostWindows << "\n";
    }
    ids_.Assign(report->windows);
    windows_ = ToRootCoordinates(*report, root_width_, root_height_);
    live_ = true;
}

int KWinWindowSource::OnKWinOwnerChanged(sd_bus_message* message, void* self, sd_bus_error*) {
    const char *name = nullptr, *old_owner = nullptr, *new_owner = nullptr;
    if (sd_bus_message_read(message, "sss", &name, &old_owner, &new_owner) < 0 || !name) return 0;
    if (std::string(name) == kKWin) static_cast<KWinWindowSource*>(self)->KWinChanged(new_owner);
    return 0;
}

void KWinWindowSource::KWinChanged(const char* new_owner) {
    live_ = false;
    script_running_ = false;
    windows_.clear();
    kwin_owner_.clear();
    if (new_owner && *new_owner) StartLoading();
}

// The questions on their way went with the old connection, and with it the
// cow's bus name, which the script reports to. The name is asked for again
// without waiting, before the script is loaded again (the daemon handles
// the two in order); the windows last reported are kept until the new
// script reports.
void KWinWindowSource::Reconnected() {
    script_running_ = false;
    checking_script_ = false;
    kwin_owner_.clear();
    sd_bus_request_name_async(bus_->Get(), nullptr, bus_name_.c_str(), 0, &KWinWindowSource::OnNameTakenAgain,
                              this);
    if (!Export()) return Complain("cannot export the report object");
    StartLoading();
}

int KWinWindowSource::OnNameTakenAgain(sd_bus_message* reply, void* self, sd_bus_error*) {
    auto* source = static_cast<KWinWindowSource*>(self);
    if (IsError(reply)) source->Complain("another program took its bus name " + source->bus_name_);
    return 0;
}

void KWinWindowSource::Update() {
    if (bus_->ReadSome() == SessionBus::Read::kReplaced) Reconnected();
    CheckScript();
}

void KWinWindowSource::Complain(const std::string& what) {
    if (complained_) return;
    complained_ = true;
    std::cerr << "quorvel: on KDE Plasma the cow sees only X11 windows: " << what << "\n";
}

}  // namespace desktop::x11
