// A connection to sway's IPC socket (i3's protocol): messages are the magic
// "i3-ipc", a 32-bit payload length and a 32-bit type, in the machine's byte
// order, then the payload (JSON). Events carry the type's top bit.
//
// Nothing here waits on the peer but Ask (for tools and benchmarks, never
// the GUI thread): connecting, sending and reading return at once, and a
// read takes at most the bytes it is allowed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace desktop::x11 {

namespace sway_ipc {
constexpr std::uint32_t kSubscribe = 2;
constexpr std::uint32_t kGetTree = 4;
constexpr std::uint32_t kEventBit = 0x80000000u;
constexpr std::size_t kHeaderSize = 14;
// A payload larger than this is no message of sway's: the stream is out of
// step and is closed. sway's largest reply is its tree, about 1 KB a
// window; this holds more windows than the tree reader keeps, and reading
// a reply costs up to three times its size.
constexpr std::uint32_t kLargestPayload = 2u << 20;
}  // namespace sway_ipc

enum class SwayIpcOpened {
    kYes,
    kNoListener,  // no socket there, nobody listening, or a full backlog
    kNotTheUsers, // the socket or the program serving it is another user's
};

struct SwayIpcMessage {
    std::uint32_t type = 0;
    std::string payload;
    bool IsEvent() const { return (type & sway_ipc::kEventBit) != 0; }
};

// The bytes of one message (for the connection and for stand-ins of sway).
std::string SwayIpcFrame(std::uint32_t type, const std::string& payload);

class SwayIpcConnection {
public:
    SwayIpcConnection() = default;
    ~SwayIpcConnection();
    SwayIpcConnection(const SwayIpcConnection&) = delete;
    SwayIpcConnection& operator=(const SwayIpcConnection&) = delete;

    // Connects to the socket at `path` without waiting. The socket must be
    // the user's, and so must the program at the other end (its
    // credentials): another user's socket in a shared runtime folder is not
    // sway. Otherwise the reason is in `why`.
    SwayIpcOpened Open(const std::string& path, std::string& why);
    // Takes over a connected, non-blocking socket (one end of a socket pair,
    // for tests and the fuzz target).
    void Adopt(int fd) {
        Close();
        fd_ = fd;
    }
    void Close();
    bool IsOpen() const { return fd_ >= 0; }

    // Sends without waiting; false when the message cannot go out whole at
    // once (a peer that reads nothing), and the connection is closed.
    bool Send(std::uint32_t type, const std::string& payload);
    // Reads what has come, at most `most_bytes`, without waiting; the rest
    // stays with the kernel for the next call. False when the connection
    // was lost (it is closed then).
    bool ReadAvailable(std::size_t most_bytes);
    // The next whole message read so far; nullopt when none is whole yet.
    // Bytes that are no message close the connection.
    std::optional<SwayIpcMessage> TakeMessage();

    // Sends a message and waits up to `timeout_ms` for its reply, passing
    // over events. Blocks: for tools and benchmarks only.
    std::optional<SwayIpcMessage> Ask(std::uint32_t type, const std::string& payload, int timeout_ms);

private:
    int fd_ = -1;
    std::string input_;
    // Bytes of input_ already taken as messages; dropped at the next read,
    // so that taking many small messages costs no copy each.
    std::size_t taken_ = 0;
};

}  // namespace desktop::x11
