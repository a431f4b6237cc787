// The sway source against a small sway of the test's own on a Unix socket:
// when it reads the tree, and how it comes back after sway went away.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "desktop/x11/compositor/sway_ipc.h"
#include "desktop/x11/compositor/sway_window_source.h"

namespace {

using namespace std::chrono_literals;
using desktop::x11::SwayWindowSource;
namespace sway_ipc = desktop::x11::sway_ipc;

// A message is the 6-byte magic, a 4-byte payload length and a 4-byte type, both in the machine's
// byte order, then the payload. The length leaves out the 14 header bytes: a payload of
// {"success":true} gives length 16 and a message of 30 bytes.
std::string Frame(std::uint32_t type, const std::string& payload) {
    std::string message = "i3-ipc";
    std::uint32_t length = std::uint32_t(payload.size());
    message.append(reinterpret_cast<const char*>(&length), 4);
    message.append(reinterpret_cast<const char*>(&type), 4);
    return message + payload;
}

// One floating window titled `title` at (x, y), 100 x 50 below a title bar
// of 20.
std::string Tree(const std::string& title, int x, int y) {
    return R"({"id":1,"type":"root","nodes":[{"id":3,"type":"output","nodes":[{"id":4,"type":"workspace",)"
           R"("nodes":[],"floating_nodes":[{"id":7,"type":"floating_con","pid":99,"name":")" +
           title + R"(","visible":true,"shell":"xdg_shell","window":null,"rect":{"x":)" + std::to_string(x) +
           R"(,"y":)" + std::to_string(y + 20) +
           R"(,"width":100,"height":50},"deco_rect":{"x":0,"y":0,"width":100,"height":20}}]}]}]})";
}

// Answers SUBSCRIBE and GET_TREE; counts the trees asked for; sends events
// to every connection on request.
class FakeSway {
public:
    // The socket is listening before the constructor returns, so a client may connect at once; the
    // connection waits in the backlog until Serve accepts it.
    explicit FakeSway(std::string path) : path_(std::move(path)) { Start(); }
    ~FakeSway() { Stop(); }

    void Start() {
        // bind fails when the path already exists, so a leftover socket file goes first.
        unlink(path_.c_str());
        listener_ = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The address was zeroed and one byte is held back, so the path stays null-terminated even
        // when it is cut.
        std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
        EXPECT_EQ(bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(listen(listener_, 8), 0);
        // Set before the thread starts; otherwise Serve could find it false and end at once.
        running_ = true;
        thread_ = std::thread([this] { Serve(); });
    }
    // sway goes away: its socket and connections close.
    void Stop() {
        // A test may have called Stop before the destructor does. Joining the thread a second time
        // would throw.
        if (!running_) return;
        running_ = false;
        // Serve uses clients_ without a lock, so the thread has to end before the connections are
        // closed and cleared here.
        thread_.join();
        for (int fd : clients_)
            if (fd >= 0) close(fd);
        // Serve starts with an empty input list on the next Start, and its indices must match
        // those of clients_.
        clients_.clear();
        close(listener_);
        unlink(path_.c_str());
    }

    void SetTree(std::string tree) {
        std::lock_guard<std::mutex> lock(mutex_);
        tree_ = std::move(tree);
    }
    void SendWindowEvent() { pending_events_ += 1; }
    // A stopped sway: questions are read and held, answered once it goes
    // on (on connections still open then).
    void SetAnswering(bool answering) { answering_ = answering; }
    // Events without end to every connection, as fast as they go.
    void SetFlooding(bool flooding) { flooding_ = flooding; }
    int TreeReads() const { return tree_reads_; }

private:
    void Serve() {
        std::vector<std::string> input;
        while (running_) {
            std::vector<pollfd> fds{{listener_, POLLIN, 0}};
            for (int fd : clients_) fds.push_back({fd, POLLIN, 0});
            poll(fds.data(), fds.size(), flooding_ ? 0 : 10);
            if (flooding_) Flood();
            while (pending_events_ > 0) {
                --pending_events_;
                for (int fd : clients_)
                    if (fd >= 0) Write(fd, Frame(sway_ipc::kEventBit | 3, R"({"change":"new"})"));
            }
            if (fds[0].revents & POLLIN) {
                clients_.push_back(accept(listener_, nullptr, nullptr));
                input.emplace_back();
            }
            for (std::size_t i = 1; i < fds.size(); ++i) {
                if (!(fds[i].revents & POLLIN)) {
                    if (answering_ && clients_[i - 1] >= 0) Answer(fds[i].fd, input[i - 1]);  // the held ones
                    continue;
                }
                char buffer[4096];
                ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
                if (n <= 0) {
                    close(fds[i].fd);
                    clients_[i - 1] = -1;  // poll passes over it
                    continue;
                }
                input[i - 1].append(buffer, std::size_t(n));
                Answer(fds[i].fd, input[i - 1]);
            }
        }
    }
    void Flood() {
        static const std::string events = [] {
            std::string many;
            while (many.size() < 16384) many += Frame(sway_ipc::kEventBit | 3, R"({"change":"title"})");
            return many;
        }();
        for (int fd : clients_)
            if (fd >= 0) {
                ssize_t ignored = send(fd, events.data(), events.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
                (void)ignored;
            }
    }
    void Answer(int fd, std::string& input) {
        while (input.size() >= 14) {
            std::uint32_t length = 0, type = 0;
            std::memcpy(&length, input.data() + 6, 4);
            std::memcpy(&type, input.data() + 10, 4);
            if (input.size() < 14 + length || !answering_) return;
            input.erase(0, 14 + length);
            if (type == sway_ipc::kSubscribe) Write(fd, Frame(type, R"({"success":true})"));
            if (type == sway_ipc::kGetTree) {
                // Copied under the lock, written without it: the test
                // thread sets the tree while it is the reader this write
                // may wait for.
                std::string tree;
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    tree = tree_;
                }
                ++tree_reads_;
                Write(fd, Frame(type, tree));
            }
        }
    }
    // Writes all of it, waiting while the reader's buffer is full (a flood
    // fills it), but not past Stop: a reader that has gone holds no one.
    void Write(int fd, const std::string& data) {
        std::size_t sent = 0;
        while (sent < data.size() && running_) {
            const ssize_t n = send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                sent += std::size_t(n);
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return;
            pollfd writable{fd, POLLOUT, 0};
            poll(&writable, 1, 10);
        }
    }

    std::string path_;
    int listener_ = -1;
    std::vector<int> clients_;
    std::thread thread_;
    std::atomic<bool> running_{false};
    std::atomic<int> pending_events_{0};
    std::atomic<bool> answering_{true};
    std::atomic<bool> flooding_{false};
    std::atomic<int> tree_reads_{0};
    std::mutex mutex_;
    std::string tree_ = Tree("first", 10, 10);
};

class SwaySourceTest : public ::testing::Test {
protected:
    SwaySourceTest() {
        // mkdtemp replaces the X's in place, so this must be a writable array and not a pointer to
        // a literal.
        char pattern[] = "/tmp/sway-source-test.XXXXXX";
        dir_ = mkdtemp(pattern);
        path_ = dir_ + "/sway.sock";
        sway_ = std::make_unique<FakeSway>(path_);
        source_ = std::make_unique<SwayWindowSource>([this] { return std::vector<std::string>{path_}; });
    }
    // The source goes before the sway it talks to, and sway removes its socket file before rmdir,
    // which needs an empty directory.
    ~SwaySourceTest() override {
        source_.reset();
        sway_.reset();
        rmdir(dir_.c_str());
    }

    // Calls Update as the probe does, once a round, until the condition
    // holds (up to 20 s).
    template <typename Condition>
    bool UpdateUntil(Condition condition) {
        const auto end = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < end) {
            const auto before = std::chrono::steady_clock::now();
            source_->Update();
            longest_update_ = std::max(longest_update_, std::chrono::steady_clock::now() - before);
            if (condition()) return true;
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }
    std::string Title() const { return source_->Windows().empty() ? "" : source_->Windows()[0].title; }

    // Calls Update once a round for `time`.
    void UpdateFor(std::chrono::milliseconds time) {
        const auto end = std::chrono::steady_clock::now() + time;
        UpdateUntil([&] { return std::chrono::steady_clock::now() >= end; });
    }

    std::chrono::steady_clock::duration longest_update_{};
    std::string dir_, path_;
    std::unique_ptr<FakeSway> sway_;
    std::unique_ptr<SwayWindowSource> source_;
};

TEST_F(SwaySourceTest, ReadsTheTreeOnceAtTheStartAndAgainOnAnEvent) {
    ASSERT_TRUE(UpdateUntil([&] { return source_->Live(); }));
    EXPECT_EQ(Title(), "first");
    EXPECT_EQ(source_->Windows()[0].frame, (desktop::TRect{10, 10, 110, 80}));
    EXPECT_EQ(sway_->TreeReads(), 1);

    // A floating window is shown: the next silent reading comes a second
    // later at the earliest, not at every round.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(UpdateUntil([&] { return sway_->TreeReads() == 2; }));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 900ms);

    // An event: the tree is read at the next round.
    sway_->SetTree(Tree("second", 10, 10));
    sway_->SendWindowEvent();
    ASSERT_TRUE(UpdateUntil([&] { return Title() == "second"; }));
}

TEST_F(SwaySourceTest, ASilentMoveIsSeenAndThenFollowedAtEveryRound) {
    ASSERT_TRUE(UpdateUntil([&] { return source_->Live(); }));
    ASSERT_EQ(Title(), "first");
    sway_->SetTree(Tree("first", 200, 10));
    ASSERT_TRUE(UpdateUntil([&] { return source_->Windows()[0].frame.Left == 200; }));
    // A drag: the window moves at every round for two seconds. Once a
    // reading has found it moving (at the latest by the once-a-second
    // reading), the tree is read again round after round, not once a
    // second: counted against the rounds, which a loaded machine makes
    // slower but not fewer per reading.
    const int reads = sway_->TreeReads();
    int rounds = 0, left = 200;
    for (const auto end = std::chrono::steady_clock::now() + 2s; std::chrono::steady_clock::now() < end; ++rounds) {
        sway_->SetTree(Tree("first", ++left, 10));
        source_->Update();
        std::this_thread::sleep_for(5ms);
    }
    const int read = sway_->TreeReads() - reads;
    EXPECT_GE(read, rounds / 4) << read << " readings in " << rounds << " rounds of a drag";
    std::printf("%d readings in %d rounds of a drag\n", read, rounds);
    ASSERT_TRUE(UpdateUntil([&] { return source_->Windows()[0].frame.Left == left; })) << "the drag's end";
}

TEST_F(SwaySourceTest, AnswersNothingWhileSwayIsGoneAndComesBackWithIt) {
    ASSERT_TRUE(UpdateUntil([&] { return source_->Live(); }));
    sway_->Stop();
    ASSERT_TRUE(UpdateUntil([&] { return !source_->Live(); }));
    EXPECT_TRUE(source_->Windows().empty());

    sway_->SetTree(Tree("restarted", 10, 10));
    sway_->Start();
    ASSERT_TRUE(UpdateUntil([&] { return source_->Live(); })) << "did not connect to the new sway";
    EXPECT_EQ(Title(), "restarted");
}

// A round may read and parse, never wait: a round that waited on sway would
// take its deadline (seconds); this bound leaves room for a loaded machine
// and a sanitizer build.
constexpr auto kLongestRound = 400ms;

TEST_F(SwaySourceTest, AStoppedSwayIsLeftWithinTheDeadlineAndNoRoundWaitsForIt) {
    ASSERT_TRUE(UpdateUntil([&] { return source_->Live(); }));
    sway_->SetAnswering(false);
    sway_->SendWindowEvent();
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(UpdateUntil([&] { return !source_->Live(); })) << "still answering from a sway that stopped";
    // The source gives sway four seconds to answer.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 6s);
    EXPECT_TRUE(source_->Windows().empty());
    // Reconnecting to it every second asks and waits for nothing.
    UpdateFor(2500ms);
    EXPECT_FALSE(source_->Live());
    EXPECT_LT(longest_update_, kLongestRound);
    sway_->SetAnswering(true);
    ASSERT_TRUE(UpdateUntil([&] { return source_->Live(); })) << "not back once sway answers again";
}

// A loaded machine holds sway back for a while: the windows read last stay
// (a sway that does not answer moves none of them), and the late answer is
// taken.
TEST_F(SwaySourceTest, ASwayHeldBackForTwoSecondsKeepsItsWindowsAndItsLateAnswerIsTaken) {
    ASSERT_TRUE(UpdateUntil([&] { return source_->Live(); }));
    sway_->SetAnswering(false);
    sway_->SendWindowEvent();
    const int asked_before = sway_->TreeReads();
    bool live_throughout = true;
    const auto end = std::chrono::steady_clock::now() + 2s;
    UpdateUntil([&] {
        live_throughout = live_throughout && source_->Live() && Title() == "first";
        return std::chrono::steady_clock::now() >= end;
    });
    EXPECT_TRUE(live_throughout) << "gave up the windows of a sway two seconds late";
    sway_->SetTree(Tree("late", 10, 10));
    sway_->SetAnswering(true);
    ASSERT_TRUE(UpdateUntil([&] { return Title() == "late"; })) << "the late answer was not taken";
    EXPECT_TRUE(source_->Live());
    EXPECT_GT(sway_->TreeReads(), asked_before);
}

TEST_F(SwaySourceTest, AFloodOfEventsIsReadAtABoundedRateAndTheTreeKept) {
    ASSERT_TRUE(UpdateUntil([&] { return source_->Live(); }));
    sway_->SetTree(Tree("during the flood", 10, 10));
    sway_->SetFlooding(true);
    ASSERT_TRUE(UpdateUntil([&] { return Title() == "during the flood"; }));
    UpdateFor(1500ms);
    EXPECT_TRUE(source_->Live());
    EXPECT_EQ(Title(), "during the flood");
    EXPECT_LT(longest_update_, kLongestRound);
    sway_->SetFlooding(false);
    sway_->SetTree(Tree("after", 10, 10));
    sway_->SendWindowEvent();
    ASSERT_TRUE(UpdateUntil([&] { return Title() == "after"; }));
}

// A socket that listens and never accepts: the connection queues in its
// backlog, then the backlog is full.
TEST(SwaySourceAlone, ASocketThatNeverAcceptsNeverHoldsARound) {
    char pattern[] = "/tmp/sway-source-test.XXXXXX";
    const std::string dir = mkdtemp(pattern), path = dir + "/sway.sock";
    int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    SwayWindowSource source([&] { return std::vector<std::string>{path}; });
    std::chrono::steady_clock::duration longest{};
    for (auto end = std::chrono::steady_clock::now() + 4s; std::chrono::steady_clock::now() < end;) {
        const auto before = std::chrono::steady_clock::now();
        source.Update();
        longest = std::max(longest, std::chrono::steady_clock::now() - before);
        EXPECT_FALSE(source.Live());
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_LT(longest, kLongestRound);
    close(listener);
    unlink(path.c_str());
    rmdir(dir.c_str());
}

// Replies that are no tree of sway's: the source answers nothing until a
// good tree comes.
TEST_F(SwaySourceTest, ARefusedTreeLeavesNothingKnownUntilAGoodOneComes) {
    std::string deep = R"({"type":"root","nodes":[)";
    for (int i = 0; i < 100000; ++i) deep += R"({"type":"con","nodes":[)";
    for (int i = 0; i < 100000; ++i) deep += "]}";
    deep += "]}";
    const std::vector<std::pair<const char*, std::string>> replies = {
        {"garbage", "\x01\x02 not JSON"},
        {"nested 100 000 deep", deep},
        {"out of range", R"({"type":"root","nodes":[{"type":"con","pid":1,"id":2,"rect":{"x":2147483647,)"
                         R"("y":0,"width":10,"height":1e300},"deco_rect":{"height":0}}]})"},
        {"larger than any reply", std::string(sway_ipc::kLargestPayload + 1, ' ')},
    };
    for (const auto& [what, reply] : replies) {
        SCOPED_TRACE(what);
        sway_->SetTree(Tree("good", 10, 10));
        sway_->SendWindowEvent();
        ASSERT_TRUE(UpdateUntil([&] { return source_->Live() && Title() == "good"; }));
        sway_->SetTree(reply);
        sway_->SendWindowEvent();
        ASSERT_TRUE(UpdateUntil([&] { return !source_->Live(); })) << "the refused tree was taken";
        EXPECT_TRUE(source_->Windows().empty()) << "a stale list kept";
        EXPECT_LT(longest_update_, kLongestRound);
    }
    sway_->SetTree(Tree("good again", 10, 10));
    ASSERT_TRUE(UpdateUntil([&] { return source_->Live(); }));
    EXPECT_EQ(Title(), "good again");
}

// Another user's socket, or a socket of ours served by another user's
// program: neither is sway. Needs root, to be another user.
TEST_F(SwaySourceTest, TrustsOnlyTheUsersOwnSocketAndPeer) {
    if (getuid() != 0) GTEST_SKIP() << "needs root to play another user";
    const uid_t other = 65534;
    ASSERT_EQ(chown(path_.c_str(), other, other), 0);
    UpdateFor(1500ms);
    EXPECT_FALSE(source_->Live()) << "took a socket owned by another user";
    ASSERT_EQ(chown(path_.c_str(), 0, 0), 0);
    ASSERT_TRUE(UpdateUntil([&] { return source_->Live(); }));

    // A socket file of ours, served by another user's program (its
    // credentials are those it had when it listened).
    const std::string planted = dir_ + "/planted.sock";
    ASSERT_EQ(chmod(dir_.c_str(), 0777), 0);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t server = fork();
    if (server == 0) {
        if (setuid(other) != 0) _exit(1);
        int listener = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, planted.c_str(), sizeof address.sun_path - 1);
        if (bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            listen(listener, 8) != 0)
            _exit(1);
        ssize_t ignored = write(ready[1], "r", 1);
        (void)ignored;
        for (;;) {
            int client = accept(listener, nullptr, nullptr);
            if (client < 0) continue;
            std::string reply = Frame(sway_ipc::kSubscribe, R"({"success":true})") + Frame(sway_ipc::kGetTree, Tree("planted", 1, 1));
            ignored = send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
        }
    }
    close(ready[1]);
    char byte;
    ASSERT_EQ(read(ready[0], &byte, 1), 1) << "the other user's server did not start";
    close(ready[0]);
    ASSERT_EQ(chown(planted.c_str(), 0, 0), 0);
    SwayWindowSource planted_source([&] { return std::vector<std::string>{planted}; });
    bool taken = false;
    for (auto end = std::chrono::steady_clock::now() + 1500ms; std::chrono::steady_clock::now() < end;) {
        planted_source.Update();
        taken = taken || planted_source.Live();
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_FALSE(taken) << "took the tree of another user's program";
    kill(server, SIGKILL);
    waitpid(server, nullptr, 0);
    unlink(planted.c_str());
}

}  // namespace
