/*
 * Frames and sends requests over one Unix stream socket, gathers the bytes that come back and cuts
 * them into messages. Open refuses a path or peer of another user before anything is sent.
 * ReadAvailable appends to input_, and TakeMessage then walks it with taken_ until no whole
 * message is left. A lost peer or bytes out of step end in Close, which empties the buffer along
 * with the socket, so a caller must check that the connection is still open.
 */
#include "desktop/x11/compositor/sway_ipc.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace desktop::x11 {

namespace {

// Six bytes with no terminating zero, so sizeof is also the offset of the length field: 6 + 4 + 4
// = 14.
constexpr char kMagic[] = {'i', '3', '-', 'i', 'p', 'c'};
static_assert(sizeof kMagic + 8 == sway_ipc::kHeaderSize);

// The kernel supplies these credentials, not the peer, so they hold even if the file at the path
// was replaced after it was looked at.
bool PeerIsThisUser(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && size == sizeof peer && peer.uid == getuid();
}

}  // namespace

std::string SwayIpcFrame(std::uint32_t type, const std::string& payload) {
    std::string message(kMagic, sizeof kMagic);
    const std::uint32_t length = std::uint32_t(payload.size());
    message.append(reinterpret_cast<const char*>(&length), 4);
    message.append(reinterpret_cast<const char*>(&type), 4);
    return message + payload;
}

SwayIpcConnection::~SwayIpcConnection() { Close(); }

SwayIpcOpened SwayIpcConnection::Open(const std::string& path, std::string& why) {
    Close();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A path of exactly this size is refused too: the zero after it needs a byte, which the
    // cleared address supplies.
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        why = "no socket path fits: " + path;
        return SwayIpcOpened::kNoListener;
    }
    struct stat status {};
    // lstat does not follow links, so a symbolic link is refused below even when it leads to a
    // socket of the user's.
    if (lstat(path.c_str(), &status) != 0) {
        why = path + ": " + std::strerror(errno);
        return SwayIpcOpened::kNoListener;
    }
    if (!S_ISSOCK(status.st_mode) || status.st_uid != getuid()) {
        why = path + " is no socket of this user's";
        return SwayIpcOpened::kNotTheUsers;
    }
    std::memcpy(address.sun_path, path.data(), path.size());
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd_ < 0) {
        why = std::string("no socket: ") + std::strerror(errno);
        return SwayIpcOpened::kNoListener;
    }
    // A Unix socket connects at once or not at all: EAGAIN when the
    // listener's backlog is full (a sway that stopped accepting).
    if (connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        why = path + ": " + std::strerror(errno);
        Close();
        return SwayIpcOpened::kNoListener;
    }
    if (!PeerIsThisUser(fd_)) {
        why = path + " is served by another user's program";
        Close();
        return SwayIpcOpened::kNotTheUsers;
    }
    return SwayIpcOpened::kYes;
}

void SwayIpcConnection::Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    input_.clear();
    taken_ = 0;
}

bool SwayIpcConnection::Send(std::uint32_t type, const std::string& payload) {
    if (fd_ < 0) return false;
    const std::string message = SwayIpcFrame(type, payload);
    ssize_t sent;
    do {
        // MSG_NOSIGNAL makes writing to a closed peer an error here instead of a SIGPIPE, which
        // would end the program by default.
        sent = send(fd_, message.data(), message.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    } while (sent < 0 && errno == EINTR);
    // Our messages are a few bytes; a socket that cannot take one whole has
    // a peer that stopped reading.
    if (sent != ssize_t(message.size())) {
        // Part of the message may be out already, and the peer would read the next one as its
        // rest, so the stream cannot be used further.
        Close();
        return false;
    }
    return true;
}

bool SwayIpcConnection::ReadAvailable(std::size_t most_bytes) {
    if (fd_ < 0) return false;
    input_.erase(0, taken_);
    taken_ = 0;
    char buffer[65536];
    while (most_bytes > 0) {
        ssize_t n = recv(fd_, buffer, std::min(sizeof buffer, most_bytes), MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        // Zero means the peer closed its end. Close also drops whole messages still in input_ that
        // were not taken yet.
        if (n <= 0) {
            Close();
            return false;
        }
        input_.append(buffer, std::size_t(n));
        most_bytes -= std::size_t(n);
    }
    return true;
}

std::optional<SwayIpcMessage> SwayIpcConnection::TakeMessage() {
    if (fd_ < 0) return std::nullopt;
    const std::size_t left = input_.size() - taken_;
    if (left < sway_ipc::kHeaderSize) return std::nullopt;
    const char* header = input_.data() + taken_;
    std::uint32_t length = 0, type = 0;
    std::memcpy(&length, header + sizeof kMagic, 4);
    std::memcpy(&type, header + sizeof kMagic + 4, 4);
    // Checked as soon as the header is in: a wrong length would otherwise leave the reader waiting
    // for bytes that never come.
    if (std::memcmp(header, kMagic, sizeof kMagic) != 0 || length > sway_ipc::kLargestPayload) {
        Close();
        return std::nullopt;
    }
    if (left < sway_ipc::kHeaderSize + length) return std::nullopt;
    SwayIpcMessage message{type, input_.substr(taken_ + sway_ipc::kHeaderSize, length)};
    taken_ += sway_ipc::kHeaderSize + length;
    return message;
}

std::optional<SwayIpcMessage> SwayIpcConnection::Ask(std::uint32_t type, const std::string& payload,
                                                     int timeout_ms) {
    if (!Send(type, payload)) return std::nullopt;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (fd_ >= 0) {
        // What is buffered is drained before each wait, since poll sees only bytes still in the
        // kernel. Events and replies of another type are thrown away.
        while (auto message = TakeMessage())
            if (!message->IsEvent() && message->type == type) return message;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd waiting{fd_, POLLIN, 0};
        if (poll(&waiting, 1, int(left.count())) <= 0) break;
        if (!ReadAvailable(sway_ipc::kLargestPayload + sway_ipc::kHeaderSize)) break;
    }
    return std::nullopt;
}

}  // namespace desktop::x11
