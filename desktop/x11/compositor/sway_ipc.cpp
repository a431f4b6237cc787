/*
 * Frames and unframes i3 IPC messages over one Unix stream socket. Incoming bytes gather in
 * input_, from which TakeBuffered cuts whole messages; Receive alternates between that and
 * ReadMore until a message is complete or the time is up. Ask puts a Send in front and drops
 * whatever is not its reply. A failed send, an end of stream or a malformed header closes the
 * socket and empties the buffer, so Open must succeed again before further use.
 */
#include "desktop/x11/compositor/sway_ipc.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace desktop::x11 {

namespace {

constexpr char kMagic[] = {'i', '3', '-', 'i', 'p', 'c'};
constexpr std::size_t kHeaderSize = sizeof kMagic + 8;
// A reply larger than this is no reply of sway's: the stream is out of step.
constexpr std::uint32_t kLargestPayload = 64u << 20;

}  // namespace

SwayIpcConnection::~SwayIpcConnection() { Close(); }

bool SwayIpcConnection::Open(const std::string& path) {
    Close();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must leave room for a closing zero byte, which the zeroed address supplies: where
    // sun_path holds 108 bytes, 107 characters is the longest accepted.
    if (path.empty() || path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.data(), path.size());
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return false;
    if (connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        Close();
        return false;
    }
    return true;
}

void SwayIpcConnection::Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    input_.clear();
}

bool SwayIpcConnection::Send(std::uint32_t type, const std::string& payload) {
    if (fd_ < 0) return false;
    std::string message(kMagic, sizeof kMagic);
    std::uint32_t length = std::uint32_t(payload.size());
    message.append(reinterpret_cast<const char*>(&length), 4);
    message.append(reinterpret_cast<const char*>(&type), 4);
    message += payload;
    std::size_t sent = 0;
    while (sent < message.size()) {
        // MSG_NOSIGNAL makes a write to a closed peer return an error instead of raising SIGPIPE,
        // which would end the program by default.
        ssize_t n = send(fd_, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            Close();
            return false;
        }
        sent += std::size_t(n);
    }
    return true;
}

std::optional<SwayIpcMessage> SwayIpcConnection::TakeBuffered() {
    if (input_.size() < kHeaderSize) return std::nullopt;
    if (std::memcmp(input_.data(), kMagic, sizeof kMagic) != 0) {
        Close();
        return std::nullopt;
    }
    std::uint32_t length = 0, type = 0;
    std::memcpy(&length, input_.data() + sizeof kMagic, 4);
    std::memcpy(&type, input_.data() + sizeof kMagic + 4, 4);
    if (length > kLargestPayload) {
        Close();
        return std::nullopt;
    }
    // A payload of 100 bytes needs 114 in the buffer, header included; until then nothing is
    // removed, and bytes beyond it stay for the next message.
    if (input_.size() < kHeaderSize + length) return std::nullopt;
    SwayIpcMessage message{type, input_.substr(kHeaderSize, length)};
    input_.erase(0, kHeaderSize + length);
    return message;
}

bool SwayIpcConnection::ReadMore(int timeout_ms) {
    pollfd waiting{fd_, POLLIN, 0};
    int ready = poll(&waiting, 1, timeout_ms);
    if (ready <= 0) return false;
    char buffer[65536];
    ssize_t n;
    do {
        n = recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    // Readiness without data is no loss, so the connection stays open; a return of 0 below is the
    // peer's close.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
    if (n <= 0) {
        Close();
        return false;
    }
    input_.append(buffer, std::size_t(n));
    return true;
}

std::optional<SwayIpcMessage> SwayIpcConnection::Receive(int timeout_ms) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (fd_ >= 0) {
        if (auto message = TakeBuffered()) return message;
        if (fd_ < 0) break;
        auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // Even with no time left ReadMore runs once with a timeout of 0, so Receive(0) still picks
        // up bytes that have already arrived.
        if (!ReadMore(int(std::max<long long>(0, left.count()))) && left.count() <= 0) break;
    }
    return std::nullopt;
}

std::optional<SwayIpcMessage> SwayIpcConnection::Ask(std::uint32_t type, const std::string& payload,
                                                     int timeout_ms) {
    if (!Send(type, payload)) return std::nullopt;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (fd_ >= 0) {
        auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // Each skipped event leaves the next Receive only the time that remains, not a fresh
        // timeout.
        auto message = Receive(int(std::max<long long>(0, left.count())));
        if (!message) return std::nullopt;
        if (!message->IsEvent() && message->type == type) return message;
    }
    return std::nullopt;
}

}  // namespace desktop::x11
