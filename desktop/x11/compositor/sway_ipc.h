// A connection to sway's IPC socket (i3's protocol): messages are the magic
// "i3-ipc", a 32-bit payload length and a 32-bit type, in the machine's byte
// order, then the payload (JSON). Events carry the type's top bit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace desktop::x11 {

namespace sway_ipc {
constexpr std::uint32_t kSubscribe = 2;
constexpr std::uint32_t kGetTree = 4;
constexpr std::uint32_t kEventBit = 0x80000000u;
}  // namespace sway_ipc

struct SwayIpcMessage {
    std::uint32_t type = 0;
    std::string payload;
    bool IsEvent() const { return (type & sway_ipc::kEventBit) != 0; }
};

class SwayIpcConnection {
public:
    SwayIpcConnection() = default;
    ~SwayIpcConnection();
    SwayIpcConnection(const SwayIpcConnection&) = delete;
    SwayIpcConnection& operator=(const SwayIpcConnection&) = delete;

    // Connects to the socket at `path`; false when nothing listens there.
    bool Open(const std::string& path);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }

    // False when the connection is lost (it is closed then).
    bool Send(std::uint32_t type, const std::string& payload);
    // The next whole message, waiting at most `timeout_ms` (0: only what
    // has already come). nullopt when none came in time; the connection is
    // closed when it was lost.
    std::optional<SwayIpcMessage> Receive(int timeout_ms);
    // Sends a message and returns its reply, skipping the events that come
    // before it; nullopt when none comes within `timeout_ms`.
    std::optional<SwayIpcMessage> Ask(std::uint32_t type, const std::string& payload, int timeout_ms);

private:
    std::optional<SwayIpcMessage> TakeBuffered();
    // Reads what the socket holds, waiting up to `timeout_ms` for the first
    // byte; false when nothing came or the connection was lost.
    bool ReadMore(int timeout_ms);

    int fd_ = -1;
    std::string input_;
};

}  // namespace desktop::x11
