// The window sources' connection to the session bus, read at a bounded
// rate. Any client of the bus can send to this connection (a signal it
// matches, or a message addressed to it), and what the connection does not
// read waits in the bus daemon, which keeps up to a gigabyte for it: a peer
// that sends faster than the program reads would grow the daemon without
// end. So one read handles at most kMostMessagesPerRead messages and spends
// at most kReadBudget; what is still waiting then is a backlog no step
// catches up on, and it is dropped: the connection is closed (the daemon
// frees what it held for it) and, after a pause, a new one opened, which
// the source sets up again and asks its questions on again. While the
// connection is closed the daemon holds nothing for it; the pause doubles
// while floods come one after another, so a flood that goes on finds the
// cow connected only now and then.
#pragma once

#include <systemd/sd-bus.h>

#include <chrono>
#include <memory>
#include <ostream>

namespace desktop::x11 {

class SessionBus {
public:
    // About 8 reads a second: some 8000 messages a second are read, far more
    // than any desktop sends about its windows, and a read costs a few
    // milliseconds of the step at most.
    static constexpr int kMostMessagesPerRead = 1000;
    static constexpr std::chrono::milliseconds kReadBudget{15};
    // The pause after a dropped backlog: the first, the longest, and how long
    // after a drop the next one counts as the same flood.
    static constexpr std::chrono::milliseconds kFirstPause{1000};
    static constexpr std::chrono::milliseconds kLongestPause{8000};
    static constexpr std::chrono::milliseconds kSameFlood{30000};

    enum class Read {
        kSame,      // the connection is the one it was
        kReplaced,  // a new connection: nothing of the old one is on it
    };

    // Connects to the session bus; nullptr when there is none. `messages`
    // takes the one line said when a backlog is first dropped.
    static std::unique_ptr<SessionBus> Open(std::ostream& messages);
    ~SessionBus();
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    // The connection, never null: after a dropped backlog, until a new one
    // is open, the old one closed (calls on it fail at once).
    sd_bus* Get() const { return bus_; }

    // Whether `name` has an owner on the bus now. Asked once, when a source
    // opens: this call waits for the daemon's answer.
    bool NameHasOwner(const char* name);

    // Handles the messages that have come, within the bounds above; never
    // waits. Drops a backlog; opens again at the first read after the
    // pause (or a later one if the bus cannot be reached then).
    Read ReadSome();

private:
    SessionBus(sd_bus* bus, std::ostream& messages) : bus_(bus), messages_(messages) {}
    void DropBacklog();
    bool Reopen();

    sd_bus* bus_;
    bool closed_ = false;
    std::ostream& messages_;
    bool said_flooded_ = false;
    std::chrono::steady_clock::time_point dropped_at_{};
    std::chrono::milliseconds pause_{0};
};

}  // namespace desktop::x11
