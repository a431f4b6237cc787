// The real program on Xvfb, told that it runs on GNOME or on KDE Plasma,
// on a session bus of the test's own (a private dbus-daemon) where a
// stand-in of the desktop reports one shelf: a GNOME Shell that answers
// GetWindows, or a KWin that loads the cow's script, which then reports to
// the cow's bus name. Then a peer floods the bus: the Shell itself sends
// WindowsChanged as fast as the daemon takes it, or another client sends
// signals and method calls straight to every other connection's names
// (match rules do not stop those). The daemon must stay small (what the cow
// does not read waits in the daemon), the cow must keep stepping at its
// rate, say once that it dropped a backlog, and take the desktop's windows
// again once the flood ends.
#include <gtest/gtest.h>
#include <systemd/sd-bus.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/integration/program_test_support.h"
#include "tests/integration/process_stats.h"

namespace {

using process_stats::CpuSeconds;
using process_stats::StatusKb;

using namespace program_test;
using namespace std::chrono_literals;

constexpr const char* kShell = "org.gnome.Shell";
constexpr const char* kWindowsPath = "/test/quorvel/Windows";
constexpr const char* kWindowsInterface = "test.quorvel.Windows";
constexpr const char* kDroppedMessage = "quorvel: the session bus brought more messages than the cow reads";

// A dbus-daemon of the test's own, with the session bus's limits (a
// gigabyte queued for each connection); stopped with the object.
class PrivateBus {
public:
    PrivateBus() {
        int out[2];
        if (pipe(out) != 0) throw std::runtime_error("no pipe");
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], 1);
            close(out[0]);
            execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        // The address comes once the daemon listens.
        pollfd ready{out[0], POLLIN, 0};
        char buffer[512] = {};
        ssize_t n = 0;
        if (poll(&ready, 1, int(kStateDeadline.count())) == 1) n = read(out[0], buffer, sizeof buffer - 1);
        close(out[0]);
        address_ = std::string(buffer, std::size_t(std::max<ssize_t>(n, 0)));
        while (!address_.empty() && (address_.back() == '\n')) address_.pop_back();
        if (address_.empty()) throw std::runtime_error("dbus-daemon gave no address");
    }
    ~PrivateBus() {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    const std::string& Address() const { return address_; }
    pid_t Pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    std::string address_;
};

// A client of the private bus on a thread of its own: `setup` runs once
// connected, `turn` at every turn of the thread (told whether to flood:
// then it sends while the daemon keeps up), and everything that comes in
// is handled.
class BusPeer {
public:
    using Setup = std::function<void(sd_bus*)>;
    using Turn = std::function<void(sd_bus*, bool flooding)>;
    BusPeer(const std::string& address, Setup setup, Turn turn) : turn_(std::move(turn)) {
        if (sd_bus_new(&bus_) < 0 || sd_bus_set_address(bus_, address.c_str()) < 0 ||
            sd_bus_set_bus_client(bus_, 1) < 0 || sd_bus_start(bus_) < 0)
            throw std::runtime_error("cannot connect to the private bus");
        setup(bus_);
        const char* unique = nullptr;
        sd_bus_get_unique_name(bus_, &unique);
        unique_name_ = unique ? unique : "";
        thread_ = std::thread([this] { Serve(); });
    }
    ~BusPeer() {
        running_ = false;
        thread_.join();
        sd_bus_flush_close_unref(bus_);
    }
    void SetFlooding(bool on) {
        flooding_ = on;
        set_at_turn_ = turns_.load();
    }
    // Whether all it sent has gone to the daemon, since flooding stopped.
    bool Drained() const { return !flooding_ && turns_ > set_at_turn_ + 1 && queued_writes_ == 0; }
    long long Sent() const { return sent_; }
    const std::string& UniqueName() const { return unique_name_; }
    void CountSent(long long n) { sent_ += n; }

private:
    void Serve() {
        while (running_) {
            turn_(bus_, flooding_);
            // All that came is read before the next batch: what a peer of
            // the test leaves unread (the daemon's errors for names that
            // went away, for one) would wait in the daemon and be counted
            // against the cow.
            while (sd_bus_process(bus_, nullptr) > 0) {
            }
            std::uint64_t queued = 0;
            sd_bus_get_n_queued_write(bus_, &queued);
            queued_writes_ = queued;
            ++turns_;
            sd_bus_wait(bus_, flooding_ ? 1000 : 10000);
        }
    }

    sd_bus* bus_ = nullptr;
    Turn turn_;
    std::string unique_name_;
    std::thread thread_;
    std::atomic<bool> running_{true};
    std::atomic<bool> flooding_{false};
    std::atomic<long long> sent_{0};
    std::atomic<long long> turns_{0};
    std::atomic<long long> set_at_turn_{0};
    std::atomic<std::uint64_t> queued_writes_{0};
};

// Sends `send` while the daemon takes what is sent: until sd-bus's own
// write queue holds kMostQueued messages, at most a batch; returns how many
// went. The queue is kept short so that the flood is as fast as the daemon
// reads and ends when it is told to: a full queue (sd-bus keeps some 400,000
// messages) took the daemon longer to drain on a loaded machine than the
// test waits.
long long SendBatch(sd_bus* bus, const std::function<int()>& send) {
    constexpr std::uint64_t kMostQueued = 32768;
    long long n = 0;
    std::uint64_t queued = 0;
    while (n < 20000 && sd_bus_get_n_queued_write(bus, &queued) >= 0 && queued < kMostQueued && send() >= 0) ++n;
    return n;
}

// The report of one shelf as wide as the screen, its top at `top`.
std::string ShelfReport(int top) {
    return R"({"screen":{"width":)" + std::to_string(kScreenWidth) + R"(,"height":)" + std::to_string(kScreenHeight) +
           R"(},"windows":[{"id":"shelf","x":0,"y":)" + std::to_string(top) + R"(,"width":)" +
           std::to_string(kScreenWidth) + R"(,"height":120,"title":"shelf","shown":true,"x11":0}]})";
}

// The desktop the cow is told it runs on, played by the test.
class StandInDesktop {
public:
    virtual ~StandInDesktop() = default;
    // Moves the shelf and tells the cow as the desktop would.
    virtual void SetShelfTop(int top) = 0;
    virtual BusPeer& Peer() = 0;
    // What the flooders leave alone: the desktop's own names.
    virtual std::vector<std::string> Names() = 0;
};

// GNOME Shell as the cow's extension makes it look: GetWindows answers with
// one shelf as wide as the screen at `shelf_top`, WindowsChanged after a
// change; when flooding, WindowsChanged without end.
class StandInShell final : public StandInDesktop {
public:
    explicit StandInShell(const std::string& address)
        : peer_(
              address,
              [this](sd_bus* bus) {
                  static const sd_bus_vtable kVtable[] = {
                      SD_BUS_VTABLE_START(0),
                      SD_BUS_METHOD("GetWindows", "", "s", &StandInShell::OnGetWindows, SD_BUS_VTABLE_UNPRIVILEGED),
                      SD_BUS_SIGNAL("WindowsChanged", "", 0),
                      SD_BUS_VTABLE_END,
                  };
                  if (sd_bus_add_object_vtable(bus, nullptr, kWindowsPath, kWindowsInterface, kVtable, this) < 0 ||
                      sd_bus_request_name(bus, kShell, 0) < 0)
                      throw std::runtime_error("the stand-in Shell cannot take its name");
              },
              [this](sd_bus* bus, bool flooding) {
                  auto changed = [&] {
                      return sd_bus_emit_signal(bus, kWindowsPath, kWindowsInterface, "WindowsChanged", "");
                  };
                  if (announce_.exchange(false)) changed();
                  if (flooding) peer_.CountSent(SendBatch(bus, changed));
              }) {}

    // Moves the shelf; the next answer reports it there. Tells of it with
    // one WindowsChanged.
    void SetShelfTop(int top) override {
        shelf_top_ = top;
        announce_ = true;
    }
    BusPeer& Peer() override { return peer_; }
    std::vector<std::string> Names() override { return {kShell, peer_.UniqueName()}; }

private:
    static int OnGetWindows(sd_bus_message* call, void* self, sd_bus_error*) {
        auto* shell = static_cast<StandInShell*>(self);
        return sd_bus_reply_method_return(call, "s", ShelfReport(shell->shelf_top_).c_str());
    }

    std::atomic<int> shelf_top_{400};
    std::atomic<bool> announce_{false};
    BusPeer peer_;
};

// KWin's scripting interface as the cow uses it: a script is loaded and
// started, and the started script reports the shelf to the cow's bus name
// (the first cow's, test.quorvel.Cow1), again after every change.
class StandInKWin final : public StandInDesktop {
public:
    explicit StandInKWin(const std::string& address)
        : peer_(
              address,
              [this](sd_bus* bus) {
                  static const sd_bus_vtable kVtable[] = {
                      SD_BUS_VTABLE_START(0),
                      SD_BUS_METHOD("isScriptLoaded", "s", "b", &StandInKWin::OnIsLoaded, SD_BUS_VTABLE_UNPRIVILEGED),
                      SD_BUS_METHOD("unloadScript", "s", "b", &StandInKWin::OnUnload, SD_BUS_VTABLE_UNPRIVILEGED),
                      SD_BUS_METHOD("loadScript", "ss", "i", &StandInKWin::OnLoad, SD_BUS_VTABLE_UNPRIVILEGED),
                      SD_BUS_METHOD("start", "", "", &StandInKWin::OnStart, SD_BUS_VTABLE_UNPRIVILEGED),
                      SD_BUS_VTABLE_END,
                  };
                  if (sd_bus_add_object_vtable(bus, nullptr, "/Scripting", "org.kde.kwin.Scripting", kVtable, this) <
                          0 ||
                      sd_bus_request_name(bus, "org.kde.KWin", 0) < 0)
                      throw std::runtime_error("the stand-in KWin cannot take its name");
              },
              [this](sd_bus* bus, bool) {
                  if (report_.exchange(false))
                      sd_bus_call_method_async(bus, nullptr, "test.quorvel.Cow1", "/test/quorvel/KWinWindows",
                                               "test.quorvel.KWinWindows", "Report", nullptr, nullptr, "s",
                                               ShelfReport(shelf_top_).c_str());
              }) {}

    void SetShelfTop(int top) override {
        shelf_top_ = top;
        if (running_) report_ = true;
    }
    BusPeer& Peer() override { return peer_; }
    std::vector<std::string> Names() override { return {"org.kde.KWin", peer_.UniqueName()}; }

private:
    static StandInKWin& Of(void* self) { return *static_cast<StandInKWin*>(self); }
    static int OnIsLoaded(sd_bus_message* call, void* self, sd_bus_error*) {
        return sd_bus_reply_method_return(call, "b", int(Of(self).loaded_));
    }
    static int OnUnload(sd_bus_message* call, void* self, sd_bus_error*) {
        const int was = Of(self).loaded_;
        Of(self).loaded_ = Of(self).running_ = false;
        return sd_bus_reply_method_return(call, "b", was);
    }
    static int OnLoad(sd_bus_message* call, void* self, sd_bus_error*) {
        Of(self).loaded_ = true;
        return sd_bus_reply_method_return(call, "i", std::int32_t(1));
    }
    static int OnStart(sd_bus_message* call, void* self, sd_bus_error*) {
        if (Of(self).loaded_) Of(self).running_ = Of(self).report_ = true;
        return sd_bus_reply_method_return(call, "");
    }

    std::atomic<int> shelf_top_{400};
    std::atomic<bool> loaded_{false};
    std::atomic<bool> running_{false};
    std::atomic<bool> report_{false};
    BusPeer peer_;
};

// A client that sends to every other connection's names, unique and
// well-known, as fast as the daemon takes them: a signal of an interface
// nobody follows and a method call that asks for no reply (a report of
// windows, as KWin's script would send the cow). It learns the names from
// the daemon's ListNames, asked again now and then.
class UnicastFlooder {
public:
    UnicastFlooder(const std::string& address, std::vector<std::string> spared)
        : spared_(std::move(spared)),
          peer_(
              address, [](sd_bus*) {},
              [this](sd_bus* bus, bool flooding) {
                  if (!flooding) return;
                  if (++turns_ % 50 == 1) ListNames(bus);
                  for (const std::string& target : targets_)
                      peer_.CountSent(SendBatch(bus, [&] { return Send(bus, target); }));
              }) {}
    BusPeer& Peer() { return peer_; }

private:
    void ListNames(sd_bus* bus) {
        sd_bus_message* reply = nullptr;
        char** names = nullptr;
        if (sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                               "ListNames", nullptr, &reply, "") >= 0 &&
            sd_bus_message_read_strv(reply, &names) >= 0 && names) {
            targets_.clear();
            for (char** name = names; *name; ++name) {
                const std::string n = *name;
                if (n != "org.freedesktop.DBus" && n != peer_.UniqueName() &&
                    std::find(spared_.begin(), spared_.end(), n) == spared_.end())
                    targets_.push_back(n);
                free(*name);
            }
            free(names);
        }
        sd_bus_message_unref(reply);
    }
    static int Send(sd_bus* bus, const std::string& target) {
        sd_bus_message* message = nullptr;
        const bool signal = ++flip_ % 2;
        int r = signal ? sd_bus_message_new_signal(bus, &message, "/noise", "test.quorvel.Noise", "Noise")
                       : sd_bus_message_new_method_call(bus, &message, target.c_str(), "/test/quorvel/KWinWindows",
                                                        "test.quorvel.KWinWindows", "Report");
        if (r >= 0) r = signal ? sd_bus_message_set_destination(message, target.c_str())
                               : sd_bus_message_set_expect_reply(message, 0);
        if (r >= 0) r = sd_bus_message_append(message, "s", ShelfReport(0).c_str());
        if (r >= 0) r = sd_bus_send(bus, message, nullptr);
        sd_bus_message_unref(message);
        return r;
    }

    std::vector<std::string> spared_;
    std::vector<std::string> targets_;
    long long turns_ = 0;
    static inline unsigned flip_ = 0;
    BusPeer peer_;
};

enum class Desktop { kGnome, kKde };
enum class Flood { kWindowsChanged, kUnicast };

struct FloodCase {
    const char* name;
    Desktop desktop;
    Flood flood;
};

bool OnShelfAt(const TraceLine& l, int y) { return l.IsTick() && l.Int("place") == zscreenmate::mpOnSurface && l.Int("y") == y; }

class HostileBus : public ::testing::TestWithParam<FloodCase> {};

TEST_P(HostileBus, TheDaemonStaysSmallTheCowKeepsStepsAndTakesTheWindowsAgain) {
    PrivateBus bus;
    const bool gnome = GetParam().desktop == Desktop::kGnome;
    std::unique_ptr<StandInDesktop> desktop;
    if (gnome)
        desktop = std::make_unique<StandInShell>(bus.Address());
    else
        desktop = std::make_unique<StandInKWin>(bus.Address());
    auto cow = CowProcess::Start({"--trace", "--no-sound", "--speed", "3"},
                                 {{"WAYLAND_DISPLAY", "wayland-stand-in"},
                                  {"XDG_CURRENT_DESKTOP", gnome ? "GNOME" : "KDE"},
                                  {"SWAYSOCK", kUnsetEnv},
                                  {"I3SOCK", kUnsetEnv},
                                  {"DBUS_SESSION_BUS_ADDRESS", bus.Address()}});
    ASSERT_TRUE(cow->WaitFor([](const TraceLine& l) { return OnShelfAt(l, 400); }, kStateDeadline))
        << "the cow never stood on the desktop's shelf; " << cow->HowItEnded() << "\n"
        << cow->Stderr();

    std::unique_ptr<UnicastFlooder> unicast;
    BusPeer* flooder = &desktop->Peer();
    if (GetParam().flood == Flood::kUnicast) {
        unicast = std::make_unique<UnicastFlooder>(bus.Address(), desktop->Names());
        flooder = &unicast->Peer();
    }
    const long daemon_before_kb = StatusKb(bus.Pid(), "VmRSS");
    flooder->SetFlooding(true);

    // Counted in the cow's own steps: 64 of them, some 8 seconds at its rate.
    constexpr std::size_t kSteps = 64;
    const std::size_t from = cow->LineCount();
    const double cpu_before = CpuSeconds(cow->Pid());
    const auto start = std::chrono::steady_clock::now();
    long daemon_peak_kb = 0;
    const bool stepped = Eventually(
        [&] {
            daemon_peak_kb = std::max(daemon_peak_kb, StatusKb(bus.Pid(), "VmRSS"));
            return TicksOf(cow->Lines(), from).size() >= kSteps || !cow->Running();
        },
        kStateDeadline * 4);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = (CpuSeconds(cow->Pid()) - cpu_before) / seconds;
    const long cow_rss_kb = StatusKb(cow->Pid(), "VmHWM");
    flooder->SetFlooding(false);
    daemon_peak_kb = std::max(daemon_peak_kb, StatusKb(bus.Pid(), "VmHWM"));
    ASSERT_TRUE(cow->Running()) << cow->HowItEnded() << "\n" << cow->Stderr();
    ASSERT_TRUE(stepped) << "the cow made fewer than " << kSteps << " steps under the flood";

    const auto ticks = TicksOf(cow->Lines(), from);
    long long latest = 0;
    for (std::size_t i = 1; i < ticks.size(); ++i)
        latest = std::max(latest, ticks[i].Int("ms") - ticks[i - 1].Int("ms") - ticks[i - 1].Int("interval"));
    const double steps_per_second =
        double(ticks.size() - 1) * 1000.0 / double(ticks.back().Int("ms") - ticks.front().Int("ms"));
    std::printf("%s: %lld messages sent in %.1f s; dbus-daemon %ld KB before, peak %ld KB; cow %.1f steps/s, "
                "latest step %lld ms late, CPU %.1f %%, peak resident %ld KB\n",
                GetParam().name, flooder->Sent(), seconds, daemon_before_kb, daemon_peak_kb, steps_per_second, latest,
                cpu * 100, cow_rss_kb);
    EXPECT_GT(flooder->Sent(), 100000) << "the flood was no flood";
    // The daemon holds for the cow what comes between two of its reads: the
    // flooder and the daemon take both of this machine's cores, and the
    // cow's steps (a read each) come later. Unbounded, it holds a gigabyte.
    EXPECT_LT(daemon_peak_kb, 128 * 1024) << "the bus daemon's peak resident memory, in KB";
    EXPECT_LT(latest, 500) << "a step waited on the bus";
    const std::string said = cow->Stderr();
    const auto first_said = said.find(kDroppedMessage);
    EXPECT_NE(first_said, std::string::npos) << said;
    EXPECT_EQ(said.find(kDroppedMessage, first_said + 1), std::string::npos) << "said more than once:\n" << said;

    // The flood has ended, all the flooder had queued gone to the daemon:
    // the desktop moves the shelf and says so once; the cow falls to it.
    ASSERT_TRUE(Eventually([&] { return flooder->Drained(); }, kStateDeadline))
        << "the flooder still sends what it had queued";
    desktop->SetShelfTop(500);
    const std::size_t after = cow->LineCount();
    EXPECT_TRUE(cow->WaitForFrom(after, [](const TraceLine& l) { return OnShelfAt(l, 500); }, kStateDeadline))
        << "the desktop's windows were not taken again after the flood\n"
        << cow->Stderr();
}

INSTANTIATE_TEST_SUITE_P(Floods, HostileBus,
                         ::testing::Values(FloodCase{"gnome_windows_changed", Desktop::kGnome, Flood::kWindowsChanged},
                                           FloodCase{"gnome_unicast", Desktop::kGnome, Flood::kUnicast},
                                           FloodCase{"kde_unicast", Desktop::kKde, Flood::kUnicast}),
                         [](const ::testing::TestParamInfo<FloodCase>& c) { return std::string(c.param.name); });

}  // namespace
