/*
 * Formats one trace line from the mate's current state and the values passed in. Both functions
 * only read and return text without a line end; the caller counts ticks, measures the time and
 * writes the line.
 */
#include "app/trace.h"

namespace quorvel {

std::string TickTraceLine(const zscreenmate::TZZoveziVavi& mate, std::int64_t tick, std::int64_t ms) {
    const zscreenmate::TZMateState state = mate.State();
    // The step table is shared by all mates in the process, so frame and interval come from the
    // script parsed last. The interval printed is the script's own number, with the speed factor
    // beside it.
    const auto& entry = zscreenmate::SharedSteps().ActionFrames[std::size_t(state.FStep)];
    return "tick=" + std::to_string(tick) + " ms=" + std::to_string(ms) + " step=" + std::to_string(state.FStep) +
           " frame=" + std::to_string(entry.Frame) + " x=" + std::to_string(state.FPosition.X) +
           " y=" + std::to_string(state.FPosition.Y) + " place=" + std::to_string(int(state.FPlace)) +
           " mirrored=" + (state.FMirrored ? "1" : "0") + " interval=" + std::to_string(entry.Interval) +
           " speed=" + std::to_string(state.FSpeedFactor) + " repeat=" + std::to_string(state.FRepeatCount);
}

std::string MessageTraceLine(const zscreenmate::TZZoveziVavi& mate, const desktop::TMsg& msg, bool handled,
                             std::int64_t ms) {
    return "message=" + std::to_string(msg.message) + " ms=" + std::to_string(ms) +
           " hwnd=" + std::to_string(msg.hwnd) + " wparam=" + std::to_string(msg.wParam) +
           " lparam=" + std::to_string(msg.lParam) + " handled=" + (handled ? "1" : "0") +
           " mirrored=" + (mate.State().FMirrored ? "1" : "0") + " step=" + std::to_string(mate.State().FStep);
}

}  // namespace quorvel
