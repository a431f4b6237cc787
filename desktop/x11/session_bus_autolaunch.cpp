#include "desktop/x11/session_bus_autolaunch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace desktop::x11 {

namespace {

// What the session bus address is set to when there is no bus: an address
// of a kind no library connects to, so that looking for the bus fails at
// once (GLib knows it as "no bus"; libdbus as an unknown transport).
constexpr const char* kNoBus = "disabled:";

bool HasValue(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

// The socket systemd's user manager gives the session bus.
bool UserBusSocketExists() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) return false;
    struct stat info {};
    return stat((std::string(runtime) + "/bus").c_str(), &info) == 0 && S_ISSOCK(info.st_mode) &&
           info.st_uid == getuid();
}

}  // namespace

// SDL asks libdbus for the session bus when it starts its audio (for the
// audio thread's priority, through RealtimeKit). libdbus looks at
// DBUS_SESSION_BUS_ADDRESS, then at $XDG_RUNTIME_DIR/bus, and failing both
// runs `dbus-launch --autolaunch` when an X display is set: that starts a
// dbus-daemon which keeps running after the cow has ended, one more at every
// start. Where neither is there, the address names no bus instead. A
// session that has a bus is left as it is.
void PreventSessionBusAutolaunch() {
    if (HasValue("DBUS_SESSION_BUS_ADDRESS") || UserBusSocketExists()) return;
    setenv("DBUS_SESSION_BUS_ADDRESS", kNoBus, 1);
}

}  // namespace desktop::x11
