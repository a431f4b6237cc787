#include "desktop/x11/compositor/sway_window_source.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <stdexcept>

#include "desktop/x11/compositor/sway_tree.h"

namespace desktop::x11 {

namespace {

// How long sway's tree may take to come; a sway that does not answer in
// that time (stopped, or a socket that never accepts) is taken as lost.
// A tree comes in milliseconds, but a loaded machine can hold sway back for
// a second or more, and giving up then drops every native window from under
// the cow. Waiting longer costs nothing: a sway that does not answer moves
// no window meanwhile, so the tree read last still holds.
constexpr auto kTreeReplyDeadline = std::chrono::seconds(4);
// How often the tree is read again while a floating window is shown and
// nothing moves: a floating window sway moved without a word is seen within
// this time.
constexpr auto kSilentChangeInterval = std::chrono::seconds(1);
// How often a lost sway is looked for again.
constexpr auto kReconnectInterval = std::chrono::seconds(1);
// Bytes read from each connection per round. Events only mark the tree
// stale, so a flood is read at this rate and the rest waits in the socket
// (the peer's writes block), never in our memory. A whole tree of the
// largest size comes in two rounds.
constexpr std::size_t kEventBytesPerRound = 64 << 10;
constexpr std::size_t kTreeBytesPerRound = sway_ipc::kLargestPayload / 2 + sway_ipc::kHeaderSize;
constexpr char kSubscription[] = R"(["window","workspace","output"])";

bool SameFrames(const std::vector<CompositorWindow>& a, const std::vector<CompositorWindow>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const CompositorWindow& x, const CompositorWindow& y) {
                          return x.id == y.id && x.frame == y.frame && x.shown == y.shown;
                      });
}

}  // namespace

SwayWindowSource::SwayWindowSource(SocketPaths socket_paths) : socket_paths_(std::move(socket_paths)) {}

void SwayWindowSource::Update() {
    const auto now = std::chrono::steady_clock::now();
    if (!events_.IsOpen()) {
        if (now < next_attempt_) return;
        next_attempt_ = now + kReconnectInterval;
        if (!Connect()) return;
    }
    if (!TakeEvents() || !TakeTree(now)) {
        Disconnect();
        return;
    }
    if (tree_asked_) return;
    const bool silent_change_due = live_ && floating_window_shown_ && (moving_ || now >= next_silent_read_);
    if (!tree_stale_ && !silent_change_due) return;
    if (!AskTree(tree_stale_)) {
        Disconnect();
        return;
    }
    tree_due_ = now + kTreeReplyDeadline;
    next_silent_read_ = now + kSilentChangeInterval;
}

bool SwayWindowSource::Connect() {
    for (const std::string& path : socket_paths_()) {
        std::string why;
        SwayIpcOpened opened = events_.Open(path, why);
        if (opened == SwayIpcOpened::kYes) opened = requests_.Open(path, why);
        if (opened == SwayIpcOpened::kYes && events_.Send(sway_ipc::kSubscribe, kSubscription)) {
            tree_stale_ = true;
            return true;
        }
        if (opened == SwayIpcOpened::kNotTheUsers) Complain(why);
        Disconnect();
    }
    return false;
}

void SwayWindowSource::Disconnect() {
    events_.Close();
    requests_.Close();
    live_ = false;
    windows_.clear();
    floating_window_shown_ = false;
    moving_ = false;
    tree_asked_ = false;
}

bool SwayWindowSource::TakeEvents() {
    if (!events_.ReadAvailable(kEventBytesPerRound)) return false;
    // Any event may have changed the tree; what it says is not needed.
    while (auto message = events_.TakeMessage())
        if (message->IsEvent()) tree_stale_ = true;
    return events_.IsOpen();
}

bool SwayWindowSource::AskTree(bool on_event) {
    if (!requests_.Send(sway_ipc::kGetTree, "")) return false;
    tree_asked_ = true;
    asked_on_event_ = on_event;
    tree_stale_ = false;
    return true;
}

bool SwayWindowSource::TakeTree(std::chrono::steady_clock::time_point now) {
    if (!requests_.ReadAvailable(kTreeBytesPerRound)) return false;
    while (auto message = requests_.TakeMessage()) {
        if (message->IsEvent() || message->type != sway_ipc::kGetTree || !tree_asked_) continue;
        tree_asked_ = false;
        if (!UseTree(message->payload)) return false;
    }
    if (!requests_.IsOpen()) {
        Complain("sway sent what is no message of its protocol, or one larger than " +
                 std::to_string(sway_ipc::kLargestPayload >> 20) + " MB");
        return false;
    }
    if (tree_asked_ && now > tree_due_) {
        Complain("sway did not give its tree within " +
                 std::to_string(std::chrono::duration_cast<std::chrono::seconds>(kTreeReplyDeadline).count()) +
                 " seconds");
        return false;
    }
    return true;
}

bool SwayWindowSource::UseTree(const std::string& reply) {
    ++tree_reads_;
    SwayTree tree;
    try {
        tree = ReadSwayTree(reply);
    } catch (const SwayTreeError& error) {
        Complain(std::string("sway's tree was refused: ") + error.what());
        return false;
    }
    if (tree.windows_cut > 0 && !complained_of_cut_) {
        complained_of_cut_ = true;
        std::cerr << "quorvel: sway lists " << tree.windows.size() + tree.windows_cut
                  << " windows; the cow follows the first " << tree.windows.size() << "\n";
    }
    moving_ = live_ && !asked_on_event_ && !SameFrames(windows_, tree.windows);
    windows_ = std::move(tree.windows);
    floating_window_shown_ = tree.floating_window_shown;
    live_ = true;
    return true;
}

void SwayWindowSource::Complain(const std::string& what) {
    if (complained_) return;
    complained_ = true;
    std::cerr << "quorvel: on sway the cow sees only X11 windows for now: " << what << "\n";
}

std::vector<std::string> SessionSwaySockets() {
    std::vector<std::string> paths;
    for (const char* name : {"SWAYSOCK", "I3SOCK"}) {
        const char* value = std::getenv(name);
        if (value && *value) paths.emplace_back(value);
    }
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) return paths;
    const std::string prefix = "sway-ipc." + std::to_string(getuid()) + ".";
    std::vector<std::filesystem::directory_entry> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(runtime, error)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(prefix) && name.ends_with(".sock")) found.push_back(entry);
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        std::error_code ignored;
        return a.last_write_time(ignored) > b.last_write_time(ignored);
    });
    for (const auto& entry : found) {
        // SWAYSOCK or I3SOCK may name a socket also found in the folder; it keeps its earlier
        // place and is tried once.
        if (std::find(paths.begin(), paths.end(), entry.path().string()) == paths.end())
            paths.push_back(entry.path().string());
    }
    return paths;
}

}  // namespace desktop::x11
