// The real program on Xvfb told by SWAYSOCK to ask a sway for its windows,
// where the sway is a stand-in of this test's own that answers as a hostile
// or broken peer would: a tree nested 60 000 deep, a reply of 60 MB, bytes
// that are no JSON, numbers beyond any pixel, a socket that never accepts,
// and events without end. The cow must keep stepping at its rate with little
// memory and CPU, walk on what X11 shows meanwhile, and take sway's windows
// again once a good tree comes.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "desktop/x11/compositor/sway_ipc.h"
#include "tests/integration/program_test_support.h"
#include "tests/integration/xfixture_client.h"
#include "tests/integration/process_stats.h"

namespace {

using process_stats::CpuSeconds;
using process_stats::PeakResidentKb;

using namespace program_test;
using namespace std::chrono_literals;
namespace sway_ipc = desktop::x11::sway_ipc;

enum class Answer { kGood, kDeep, kHuge, kGarbage, kOutOfRange, kNeverAccept, kFlood };

// A sway of the test's own on a Unix socket: SUBSCRIBE and GET_TREE, the
// tree as `answer` says; the good tree lists one XWayland window.
class StandInSway {
public:
    StandInSway(std::string path, Answer answer) : path_(std::move(path)), answer_(answer) {
        listener_ = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
        EXPECT_EQ(bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(listen(listener_, 1), 0);
        thread_ = std::thread([this] { Serve(); });
    }
    ~StandInSway() {
        running_ = false;
        thread_.join();
        for (int fd : clients_) close(fd);
        close(listener_);
        unlink(path_.c_str());
    }
    // The tree's one window: the X window `x11_window`, its frame as given.
    void SetGoodWindow(unsigned long x11_window, int x, int y, int width, int height) {
        std::lock_guard<std::mutex> lock(mutex_);
        good_tree_ = R"({"id":1,"type":"root","nodes":[{"id":3,"type":"output","nodes":[{"id":4,"type":"workspace",)"
                     R"("nodes":[{"id":7,"type":"con","pid":99,"name":"shelf","visible":true,"shell":"xwayland",)"
                     R"("window":)" + std::to_string(x11_window) + R"(,"rect":{"x":)" + std::to_string(x) +
                     R"(,"y":)" + std::to_string(y) + R"(,"width":)" + std::to_string(width) +
                     R"(,"height":)" + std::to_string(height) +
                     R"(},"deco_rect":{"x":0,"y":0,"width":0,"height":0}}],"floating_nodes":[]}]}]})";
        window_event_ = true;  // as sway says of a new window
    }
    void SetAnswer(Answer answer) { answer_ = answer; }
    int TreesAsked() const { return trees_asked_; }

private:
    std::string Reply() {
        switch (answer_.load()) {
            case Answer::kDeep: {
                std::string deep = R"({"type":"root","nodes":[)";
                for (int i = 0; i < 60000; ++i) deep += R"({"type":"con","nodes":[)";
                for (int i = 0; i < 60000; ++i) deep += "]}";
                return deep + "]}";
            }
            case Answer::kHuge: {
                std::string huge = R"({"type":"root","nodes":[)";
                const std::string window = R"({"type":"con","pid":1,"id":5,"name":")" + std::string(1000, 'x') +
                                           R"(","rect":{"x":0,"y":0,"width":9,"height":9},"deco_rect":{"height":0}},)";
                while (huge.size() < (60u << 20)) huge += window;
                return huge + R"({"type":"workspace"}]})";
            }
            case Answer::kGarbage: return "\x89PNG\r\n\x1a\n not a tree {[[[";
            case Answer::kOutOfRange:
                return R"({"type":"root","nodes":[{"type":"con","pid":1,"id":5,"rect":{"x":2147483647,"y":-2147483648,)"
                       R"("width":2147483647,"height":1e300},"deco_rect":{"height":2147483647}}]})";
            default: {
                std::lock_guard<std::mutex> lock(mutex_);
                return good_tree_;
            }
        }
    }

    void Serve() {
        std::vector<std::string> input;
        while (running_) {
            const bool accepting = answer_ != Answer::kNeverAccept;
            std::vector<pollfd> fds{{listener_, short(accepting ? POLLIN : 0), 0}};
            for (int fd : clients_) fds.push_back({fd, POLLIN, 0});
            poll(fds.data(), fds.size(), answer_ == Answer::kFlood ? 1 : 10);
            if (answer_ == Answer::kFlood) Flood();
            if (window_event_.exchange(false))
                for (int fd : subscribed_) Write(fd, desktop::x11::SwayIpcFrame(sway_ipc::kEventBit | 3, R"({"change":"new"})"));
            if (fds[0].revents & POLLIN) {
                clients_.push_back(accept(listener_, nullptr, nullptr));
                input.emplace_back();
            }
            for (std::size_t i = fds.size() - 1; i >= 1; --i) {
                if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                char buffer[4096];
                ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
                if (n <= 0) {
                    std::erase(subscribed_, fds[i].fd);
                    flood_at_.erase(fds[i].fd);
                    close(fds[i].fd);
                    clients_.erase(clients_.begin() + long(i - 1));
                    input.erase(input.begin() + long(i - 1));
                    continue;
                }
                input[i - 1].append(buffer, std::size_t(n));
                Respond(fds[i].fd, input[i - 1]);
            }
        }
    }
    void Respond(int fd, std::string& input) {
        while (input.size() >= sway_ipc::kHeaderSize) {
            std::uint32_t length = 0, type = 0;
            std::memcpy(&length, input.data() + 6, 4);
            std::memcpy(&type, input.data() + 10, 4);
            if (input.size() < sway_ipc::kHeaderSize + length) return;
            input.erase(0, sway_ipc::kHeaderSize + length);
            if (type == sway_ipc::kSubscribe) {
                subscribed_.push_back(fd);
                Write(fd, desktop::x11::SwayIpcFrame(type, R"({"success":true})"));
            }
            if (type == sway_ipc::kGetTree) {
                ++trees_asked_;
                Write(fd, desktop::x11::SwayIpcFrame(type, Reply()));
            }
        }
    }
    // Events to every subscribed connection, as many as the sockets take.
    void Flood() {
        static const std::string events = [] {
            std::string many;
            while (many.size() < 65536)
                many += desktop::x11::SwayIpcFrame(sway_ipc::kEventBit | 3, R"({"change":"title","container":{}})");
            return many;
        }();
        // A send may take part of the stream: the next goes on from there.
        for (int fd : subscribed_) {
            std::size_t& at = flood_at_[fd];
            ssize_t n = send(fd, events.data() + at, events.size() - at, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) at = (at + std::size_t(n)) % events.size();
        }
    }
    // Writes all of it, giving up when the peer has gone or stops reading
    // for long (a reply it refuses after the header).
    static void Write(int fd, const std::string& data) {
        std::size_t sent = 0;
        while (sent < data.size()) {
            pollfd out{fd, POLLOUT, 0};
            if (poll(&out, 1, 2000) <= 0) return;
            ssize_t n = send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            if (n <= 0) return;
            sent += std::size_t(n);
        }
    }

    std::string path_;
    std::atomic<Answer> answer_;
    int listener_ = -1;
    std::vector<int> clients_;
    std::thread thread_;
    std::atomic<bool> running_{true};
    std::atomic<int> trees_asked_{0};
    std::atomic<bool> window_event_{false};
    std::mutex mutex_;
    std::string good_tree_ = R"({"id":1,"type":"root","nodes":[]})";
    std::vector<int> subscribed_;
    std::map<int, std::size_t> flood_at_;  // where each connection's flood goes on
};

struct HostileCase {
    const char* name;
    Answer answer;
};

class HostileSway : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileSway, TheCowKeepsStepsMemoryAndCpuAndWalksOnWhatX11Shows) {
    char pattern[] = "/tmp/hostile-sway.XXXXXX";
    const std::string dir = mkdtemp(pattern), socket_path = dir + "/sway-ipc.sock";
    StandInSway sway(socket_path, GetParam().answer);
    XFixtureClient fixture(XfixturePath());
    auto cow = CowProcess::Start({"--trace", "--no-sound", "--speed", "3"},
                                 {{"WAYLAND_DISPLAY", "wayland-stand-in"}, {"SWAYSOCK", socket_path}});
    auto first = cow->WaitFor([](const TraceLine& l) { return l.IsTick(); }, kStateDeadline);
    ASSERT_TRUE(first) << cow->Stderr();
    // As wide as the screen: the cow turns at its ends and stays on it.
    fixture.Create("shelf 0 400 1024 120");
    const unsigned long shelf = fixture.TopLevel("shelf");
    const auto rect = RootGeometry(shelf);
    ASSERT_TRUE(rect);
    // In sway's good tree the shelf lies 30 px lower than X has it: where
    // the cow stands tells whose view it walks on.
    const int sway_top = rect->y + 30;
    sway.SetGoodWindow(shelf, rect->x, sway_top, rect->width, rect->height);
    const bool good_tree = GetParam().answer == Answer::kFlood || GetParam().answer == Answer::kGood;
    const int expected_top = good_tree ? sway_top : rect->y;

    auto landed = cow->WaitFor(
        [&](const TraceLine& l) {
            return l.IsTick() && l.Int("place") == zscreenmate::mpOnSurface && l.Int("y") == expected_top;
        },
        kStateDeadline);
    ASSERT_TRUE(landed) << "the cow never stood on " << (good_tree ? "sway's view" : "what X11 shows") << "; "
                        << cow->HowItEnded() << "\n"
                        << cow->Stderr();

    // Six seconds of the hostile peer.
    const std::size_t from = cow->LineCount();
    const double cpu_before = CpuSeconds(cow->Pid());
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(6s);  // the time measured is the wait itself
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = (CpuSeconds(cow->Pid()) - cpu_before) / seconds;
    const long peak_kb = PeakResidentKb(cow->Pid());
    ASSERT_TRUE(cow->Running()) << cow->HowItEnded() << "\n" << cow->Stderr();
    std::vector<TraceLine> ticks;
    for (const TraceLine& line : cow->Lines())
        if (line.IsTick()) ticks.push_back(line);
    ticks.erase(ticks.begin(), ticks.begin() + long(std::min(from, ticks.size())));
    ASSERT_GE(ticks.size(), 2u);
    // How late each step came after the interval its predecessor asked for.
    long long longest_gap = 0, latest = 0;
    for (std::size_t i = 1; i < ticks.size(); ++i) {
        const long long gap = ticks[i].Int("ms") - ticks[i - 1].Int("ms");
        longest_gap = std::max(longest_gap, gap);
        latest = std::max(latest, gap - ticks[i - 1].Int("interval"));
    }
    const double steps_per_second = double(ticks.size() - 1) * 1000.0 /
                                    double(ticks.back().Int("ms") - ticks.front().Int("ms"));
    std::printf("%s: %.1f steps/s, longest gap %lld ms, latest step %lld ms late, CPU %.1f %%, peak resident %ld KB, "
                "trees asked %d\n",
                GetParam().name, steps_per_second, longest_gap, latest, cpu * 100, peak_kb, sway.TreesAsked());
#ifndef __SANITIZE_ADDRESS__  // AddressSanitizer's shadow memory and quarantine are not the program's
    EXPECT_LT(peak_kb, 32 * 1024) << "peak resident memory";
#endif
    EXPECT_LT(cpu, 0.10) << "CPU of one core";
    // A step waiting on the peer is late by its deadlines (a second); a
    // loaded machine makes a step late by far less.
    EXPECT_LT(latest, 500) << "a step waited on the peer";
    for (const TraceLine& tick : ticks)
        if (tick.Int("place") == zscreenmate::mpOnSurface) {
            EXPECT_EQ(tick.Int("y"), expected_top) << "tick " << tick.Int("tick");
            break;
        }

    if (good_tree) return;
    // A good tree again: the cow takes sway's view and falls to its top.
    sway.SetAnswer(Answer::kGood);
    auto on_sway = cow->WaitForFrom(
        cow->LineCount(),
        [&](const TraceLine& l) {
            return l.IsTick() && l.Int("place") == zscreenmate::mpOnSurface && l.Int("y") == sway_top;
        },
        kStateDeadline);
    EXPECT_TRUE(on_sway) << "sway's good tree was not taken\n" << cow->Stderr();
    cow.reset();
    rmdir(dir.c_str());
}

INSTANTIATE_TEST_SUITE_P(Answers, HostileSway,
                         ::testing::Values(HostileCase{"good", Answer::kGood}, HostileCase{"deep", Answer::kDeep}, HostileCase{"huge", Answer::kHuge},
                                           HostileCase{"garbage", Answer::kGarbage},
                                           HostileCase{"out_of_range", Answer::kOutOfRange},
                                           HostileCase{"never_accepting", Answer::kNeverAccept},
                                           HostileCase{"flooding", Answer::kFlood}),
                         [](const ::testing::TestParamInfo<HostileCase>& answer) { return std::string(answer.param.name); });

}  // namespace
