// Write access to a mate's state, for tests, fuzzers and benchmarks that
// arrange a case directly (a place, a position, a step) instead of walking
// the mate there. Programs never use it: they arm and read the mate through
// its public methods.
#pragma once

#include "controlli/zscreenmate/ZZoveziVavi.h"

namespace zscreenmate {

class TZZoveziVaviInternals {
public:
    explicit TZZoveziVaviInternals(TZZoveziVavi& mate)
        : FMaskBitmap(mate.FMaskBitmap),
          FFrameBitmap(mate.FFrameBitmap),
          FTimer(*mate.FTimer),
          FPlace(mate.FPlace),
          FAccelerateFall(mate.FAccelerateFall),
          FSpeedFactor(mate.FSpeedFactor),
          FNeedsPaint(mate.FNeedsPaint),
          FRunning(mate.FRunning),
          FMirrored(mate.FMirrored),
          FAnchorY(mate.FAnchorY),
          FAnchorX(mate.FAnchorX),
          FPosition(mate.FPosition),
          FActionText(mate.FActionText),
          FStep(mate.FStep),
          FRepeatCount(mate.FRepeatCount),
          Visible(mate.Visible) {}

    desktop::Bitmap& FMaskBitmap;
    desktop::Bitmap& FFrameBitmap;
    desktop::Timer& FTimer;
    TZMatePlace& FPlace;
    bool& FAccelerateFall;
    std::int32_t& FSpeedFactor;
    bool& FNeedsPaint;
    bool& FRunning;
    bool& FMirrored;
    std::int32_t& FAnchorY;
    std::int32_t& FAnchorX;
    TPoint& FPosition;
    std::string& FActionText;
    std::int32_t& FStep;
    std::int32_t& FRepeatCount;
    bool& Visible;
};

// Shorter to write in a test: Internals(*mate).FPlace = mpOnSurface.
inline TZZoveziVaviInternals Internals(TZZoveziVavi& mate) { return TZZoveziVaviInternals(mate); }

}  // namespace zscreenmate
