#include "app/trace.h"

namespace quorvel {

using zscreenmate::ActionFrames;

std::string TickTraceLine(const zscreenmate::TZZoveziVavi& mate, std::int64_t tick, std::int64_t ms) {
    const auto& entry = ActionFrames[std::size_t(mate.FStep)];
    return "tick=" + std::to_string(tick) + " ms=" + std::to_string(ms) + " step=" + std::to_string(mate.FStep) +
           " frame=" + std::to_string(entry.Frame) + " x=" + std::to_string(mate.FPosition.X) +
           " y=" + std::to_string(mate.FPosition.Y) + " place=" + std::to_string(int(mate.FPlace)) +
           " mirrored=" + (mate.FMirrored ? "1" : "0") + " interval=" + std::to_string(entry.Interval) +
           " speed=" + std::to_string(mate.FSpeedFactor) + " repeat=" + std::to_string(mate.FRepeatCount);
}

std::string MessageTraceLine(const zscreenmate::TZZoveziVavi& mate, const desktop::TMsg& msg, bool handled,
                             std::int64_t ms) {
    return "message=" + std::to_string(msg.message) + " ms=" + std::to_string(ms) +
           " hwnd=" + std::to_string(msg.hwnd) + " wparam=" + std::to_string(msg.wParam) +
           " lparam=" + std::to_string(msg.lParam) + " handled=" + (handled ? "1" : "0") +
           " mirrored=" + (mate.FMirrored ? "1" : "0") + " step=" + std::to_string(mate.FStep);
}

}  // namespace quorvel
