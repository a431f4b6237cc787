/*
 * Drives KWin's scripting over the user's session bus and counts matching lines in its log. Run
 * writes the source to a file, has KWin load it under a plugin name and then starts it; that same
 * name is what IsLoaded and Unload pass on. The calls are blocking and share one connection, held
 * from constructor to destructor. A failed bus call is not thrown: it shows as false, or goes
 * unreported in Unload.
 */
#include "tests/integration/kwin_session.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace kwin_test {

namespace {

constexpr const char* kKWin = "org.kde.KWin";
constexpr const char* kScripting = "org.kde.kwin.Scripting";

}  // namespace

KWinScripting::KWinScripting() {
    if (sd_bus_open_user(&bus_) < 0) throw std::runtime_error("no session bus");
}

KWinScripting::~KWinScripting() { sd_bus_flush_close_unref(bus_); }

bool KWinScripting::IsLoaded(const std::string& plugin_name) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    // sd-bus writes a "b" value into an int, so a bool would be too small here. It stays 0 when
    // the call fails, which reads as not loaded.
    int loaded = 0;
    if (sd_bus_call_method(bus_, kKWin, "/Scripting", kScripting, "isScriptLoaded", &error, &reply, "s",
                           plugin_name.c_str()) >= 0)
        sd_bus_message_read(reply, "b", &loaded);
    sd_bus_error_free(&error);
    sd_bus_message_unref(reply);
    return loaded != 0;
}

bool KWinScripting::Run(const std::string& plugin_name, const std::string& source) {
    const std::string path = std::string(std::getenv("XDG_RUNTIME_DIR")) + "/test-script-" +
                             std::to_string(getpid()) + "-" + std::to_string(next_file_++) + ".js";
    // The temporary stream closes at the end of this statement, so the source is flushed to disk
    // before KWin is given the path.
    std::ofstream(path) << source;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    std::int32_t id = -1;
    if (sd_bus_call_method(bus_, kKWin, "/Scripting", kScripting, "loadScript", &error, &reply, "ss", path.c_str(),
                           plugin_name.c_str()) >= 0)
        sd_bus_message_read(reply, "i", &id);
    // Freeing also resets the error to its empty state, which lets the start call below use it
    // again.
    sd_bus_error_free(&error);
    sd_bus_message_unref(reply);
    if (id < 0) return false;
    // Runs every loaded script not yet running (KWin 5's object of a script,
    // /<id>, may be another script's: it numbers them by their count).
    const bool ran = sd_bus_call_method(bus_, kKWin, "/Scripting", kScripting, "start", &error, nullptr, "") >= 0;
    sd_bus_error_free(&error);
    return ran;
}

void KWinScripting::Unload(const std::string& plugin_name) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_call_method(bus_, kKWin, "/Scripting", kScripting, "unloadScript", &error, nullptr, "s",
                       plugin_name.c_str());
    sd_bus_error_free(&error);
}

int KWinLogCount(const std::string& text) {
    const char* log = std::getenv("QUORVEL_KWIN_LOG");
    if (!log) throw std::runtime_error("QUORVEL_KWIN_LOG is not set: run under with-kwin.sh");
    std::ifstream file(log);
    int count = 0;
    // Adds 1 for a line however often it holds the text. An unreadable log gives 0.
    for (std::string line; std::getline(file, line);) count += line.find(text) != std::string::npos;
    return count;
}

}  // namespace kwin_test
