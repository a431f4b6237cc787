// What the KWin tests need of the headless KDE compositor they run in
// (with-kwin.sh): KWin's scripting on the session bus, to load scripts of
// the test's own (placing and minimising native windows) and to ask which
// are loaded; and the lines scripts print to KWin's log.
#pragma once

#include <systemd/sd-bus.h>

#include <cstdint>
#include <string>

namespace kwin_test {

class KWinScripting {
public:
    // Connects to the session bus; throws std::runtime_error without one.
    KWinScripting();
    ~KWinScripting();
    KWinScripting(const KWinScripting&) = delete;
    KWinScripting& operator=(const KWinScripting&) = delete;

    bool IsLoaded(const std::string& plugin_name);
    // Loads `source` under `plugin_name` and runs it; false when KWin
    // refuses.
    bool Run(const std::string& plugin_name, const std::string& source);
    void Unload(const std::string& plugin_name);

private:
    sd_bus* bus_ = nullptr;
    int next_file_ = 0;
};

// How many lines of KWin's log (QUORVEL_KWIN_LOG) hold `text`.
int KWinLogCount(const std::string& text);

}  // namespace kwin_test
