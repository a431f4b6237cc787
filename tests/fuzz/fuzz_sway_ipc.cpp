// Fuzz target for i3 IPC framing: the bytes a peer sends (after the first,
// which sets how many bytes a round may read) come through a socket pair;
// every message taken lies within them and within the payload bound, and
// reading ends when the peer has closed.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "desktop/x11/compositor/sway_ipc.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace desktop::x11;
    if (size == 0 || size > 65536) return 0;  // what one socket buffer holds
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends) != 0) std::abort();
    const std::size_t per_round = 1 + std::size_t(data[0]) * 64;
    if (write(ends[1], data + 1, size - 1) != ssize_t(size - 1)) std::abort();
    close(ends[1]);
    SwayIpcConnection connection;
    connection.Adopt(ends[0]);
    std::size_t taken = 0;
    for (std::size_t round = 0; connection.IsOpen(); ++round) {
        if (round > size + 1) std::abort();  // each round reads a byte at least, or ends
        const bool open = connection.ReadAvailable(per_round);
        while (auto message = connection.TakeMessage()) {
            if (message->payload.size() > sway_ipc::kLargestPayload) std::abort();
            taken += sway_ipc::kHeaderSize + message->payload.size();
        }
        if (!open) break;
    }
    if (taken > size - 1) std::abort();
    return 0;
}
