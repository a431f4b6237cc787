// Trying again something that a busy server may turn away for a moment (a
// new connection to an X server under load is reset now and then): a few
// tries, each wait twice as long as the one before.
#pragma once

#include <algorithm>
#include <chrono>
#include <thread>

namespace desktop {

// Calls attempt until it returns true or `tries` calls have been made,
// waiting firstWait before the second call and twice as long before each
// further one. attempt returns true when it is done, whether it succeeded
// or failed for good (trying again would not help); it keeps its result
// itself. Returns whether the last call said it was done.
template <typename Attempt>
bool RetryWithBackoff(int tries, std::chrono::milliseconds firstWait, Attempt&& attempt) {
    std::chrono::milliseconds wait = firstWait;
    for (int call = 0; call < tries; ++call) {
        if (call > 0) {
            std::this_thread::sleep_for(wait);
            wait *= 2;
        }
        if (attempt()) return true;
    }
    return false;
}

// The same until a deadline instead of a number of tries, with the wait
// growing up to maxWait: for callers that must ride out a slow first start
// (a test waiting for a server that builds its caches).
template <typename Attempt>
bool RetryWithBackoffUntil(std::chrono::steady_clock::time_point deadline, std::chrono::milliseconds firstWait,
                           std::chrono::milliseconds maxWait, Attempt&& attempt) {
    std::chrono::milliseconds wait = firstWait;
    for (;;) {
        if (attempt()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(wait);
        wait = std::min(wait * 2, maxWait);
    }
}

}  // namespace desktop
