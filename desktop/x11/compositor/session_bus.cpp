#include "desktop/x11/compositor/session_bus.h"

#include <algorithm>

namespace desktop::x11 {

std::unique_ptr<SessionBus> SessionBus::Open(std::ostream& messages) {
    sd_bus* bus = nullptr;
    if (sd_bus_open_user(&bus) < 0) return nullptr;
    return std::unique_ptr<SessionBus>(new SessionBus(bus, messages));
}

SessionBus::~SessionBus() { sd_bus_flush_close_unref(bus_); }

bool SessionBus::NameHasOwner(const char* name) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    int has_owner = 0;
    const bool asked = sd_bus_call_method(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                          "org.freedesktop.DBus", "NameHasOwner", &error, &reply, "s", name) >= 0;
    const bool owned = asked && sd_bus_message_read(reply, "b", &has_owner) >= 0 && has_owner;
    sd_bus_error_free(&error);
    sd_bus_message_unref(reply);
    return owned;
}

SessionBus::Read SessionBus::ReadSome() {
    if (closed_)
        return std::chrono::steady_clock::now() >= dropped_at_ + pause_ && Reopen() ? Read::kReplaced : Read::kSame;
    const auto deadline = std::chrono::steady_clock::now() + kReadBudget;
    // sd_bus_process handles at most one message a call and never waits.
    for (int handled = 0; handled < kMostMessagesPerRead; ++handled) {
        if (sd_bus_process(bus_, nullptr) <= 0) return Read::kSame;
        if (std::chrono::steady_clock::now() >= deadline) break;
    }
    DropBacklog();
    return Read::kSame;
}

void SessionBus::DropBacklog() {
    if (!said_flooded_)
        messages_ << "quorvel: the session bus brought more messages than the cow reads; it dropped them and "
                     "connects again after a pause (it says this once)"
                  << std::endl;
    said_flooded_ = true;
    // Not flushed: what it would write may wait behind the flood.
    sd_bus_close(bus_);
    closed_ = true;
    const auto now = std::chrono::steady_clock::now();
    const bool same_flood = pause_.count() > 0 && now < dropped_at_ + pause_ + kSameFlood;
    pause_ = same_flood ? std::min(pause_ * 2, kLongestPause) : kFirstPause;
    dropped_at_ = now;
}

// sd_bus_open_user only starts connecting: the handshake goes on in the
// reads that follow, so this never waits on the daemon.
bool SessionBus::Reopen() {
    sd_bus* bus = nullptr;
    if (sd_bus_open_user(&bus) < 0) return false;
    sd_bus_unref(bus_);
    bus_ = bus;
    closed_ = false;
    return true;
}

}  // namespace desktop::x11
