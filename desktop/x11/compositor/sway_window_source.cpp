/*
 * Keeps a window list in step with sway over two connections to the same socket, one for events
 * and one for tree requests. Update drives it all: it connects where needed, drains the events
 * into tree_stale_, and reads the tree only when that is set or the last tree showed a floating
 * window. A failure on either connection drops both and empties the list, and a later Update
 * connects again.
 */
#include "desktop/x11/compositor/sway_window_source.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "desktop/x11/compositor/sway_tree.h"

namespace desktop::x11 {

namespace {

// How long a round waits for sway's tree; a sway that does not answer in
// that time is taken as lost.
constexpr int kTreeReplyMs = 250;
// How often a lost sway is looked for again.
constexpr auto kReconnectInterval = std::chrono::seconds(1);
constexpr char kSubscription[] = R"(["window","workspace","output"])";

}  // namespace

SwayWindowSource::SwayWindowSource(SocketPaths socket_paths) : socket_paths_(std::move(socket_paths)) {}

void SwayWindowSource::Update() {
    if (!events_.IsOpen()) {
        auto now = std::chrono::steady_clock::now();
        if (now < next_attempt_) return;
        // Set before the attempt, so that failed ones are spaced out too; the initial value is the
        // clock's epoch, which lets the first Update try at once.
        next_attempt_ = now + kReconnectInterval;
        if (!Connect()) return;
    }
    if (!TakeEvents()) {
        Disconnect();
        return;
    }
    if (!tree_stale_ && !floating_window_shown_) return;
    // Loss of the request connection shows only here. Disconnect closes events_ as well, and that
    // is what makes a later Update reconnect.
    if (!ReadTree()) Disconnect();
}

bool SwayWindowSource::Connect() {
    for (const std::string& path : socket_paths_()) {
        if (!events_.Open(path)) continue;
        // The subscription precedes the first tree read, so a change between the two arrives as an
        // event instead of going unnoticed.
        auto subscribed = events_.Ask(sway_ipc::kSubscribe, kSubscription, kTreeReplyMs);
        if (subscribed && requests_.Open(path)) {
            tree_stale_ = true;
            return true;
        }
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
}

bool SwayWindowSource::TakeEvents() {
    // Any event may have changed the tree; what it says is not needed.
    while (auto event = events_.Receive(0)) tree_stale_ = true;
    return events_.IsOpen();
}

bool SwayWindowSource::ReadTree() {
    auto reply = requests_.Ask(sway_ipc::kGetTree, "", kTreeReplyMs);
    if (!reply) return false;
    ++tree_reads_;
    try {
        SwayTree tree = ReadSwayTree(reply->payload);
        windows_ = std::move(tree.windows);
        floating_window_shown_ = tree.floating_window_shown;
    } catch (const std::exception&) {
        return false;
    }
    // An event that came during the read still waits on events_, and the next TakeEvents marks the
    // tree stale again.
    tree_stale_ = false;
    live_ = true;
    return true;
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
