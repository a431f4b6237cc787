// Movement over the desktop: the step's move, where the mate now is, and
// dropping in again from the top.
#include "controlli/zscreenmate/ZZoveziVavi.h"
#include "controlli/zscreenmate/saturating.h"

namespace zscreenmate {

namespace {

// Owner chains longer than this are taken as cycles and end where they are.
constexpr int kMaxParentClimb = 64;

// A title is read into a 256-byte buffer: at most 255 bytes and the
// terminating zero.
constexpr std::size_t kMaxTitleBytes = 255;

}  // namespace

void TZZoveziVavi::MoveStep() {
    std::int32_t& StepDX = SharedSteps().StepDX;
    std::int32_t& StepDY = SharedSteps().StepDY;
    const TZActionFrame& entry = SharedSteps().ActionFrames[std::size_t(FStep)];
    StepDX = entry.DX;
    StepDY = entry.DY;
    if (FAccelerateFall && FPlace == mpFalling) StepDY = SatMul(StepDY, FRepeatCount / kFallAccelerationLoops + 1);
    if (FOwner.Height() < StepDY) StepDY = FOwner.Height();
    if (FMirrored && StepDX > 0) StepDX = -StepDX;
    FPosition.X = SatAdd(FPosition.X, StepDX);
    FPosition.Y = SatAdd(FPosition.Y, StepDY);

    const TZMatePlace P = ClassifyPlace();
    if (IsOffScreen(P)) {
        Respawn();
        return;
    }
    if (P == FPlace) return;

    std::string Answer;
    if (P == mpAtEdge && OnNeedAction)
        OnNeedAction(atEdge, Answer);
    else if (P == mpOnSurface && FPlace == mpFalling && OnNeedAction)
        OnNeedAction(atLand, Answer);
    FPlace = P;
    StartAction(Answer);
}

TZMatePlace TZZoveziVavi::ClassifyPlace() {
    desktop::WindowProbe& probe = FDesktop.probe;
    probe.BeginProbes();
    // Computed in 64 bits: the form may lie anywhere a drag or a long walk
    // has taken it.
    const std::int64_t L = FOwner.Left();
    const std::int64_t T = FOwner.Top();
    const std::int64_t XR = L + FOwner.Width() - 1;
    const std::int32_t Y = FPosition.Y;
    const TZMatePlace P0 = FPlace;
    const std::int32_t screenWidth = probe.ScreenWidth();
    const std::int32_t screenHeight = probe.ScreenHeight();
    auto at = [](std::int64_t x, std::int64_t y) { return TPoint{ClampToInt32(x), ClampToInt32(y)}; };
    bool isMate = false;
    const std::int32_t StepDX = SharedSteps().StepDX;

    if (XR <= 0) return mpOffLeft;
    if (L >= screenWidth) return mpOffRight;
    if (Y < 0) return mpFalling;
    // The bottom row is the floor: a ground line on it or below it is put
    // onto it. The feet still probe the unclamped row, so a window there is
    // found (and snapped to) first.
    const std::int32_t floorY = screenHeight - kFloorOffset;
    if (Y >= floorY) FPosition.Y = floorY;

    const desktop::WindowHandle A = SurfaceWindowAt(at(L, Y), isMate);   // left foot
    const desktop::WindowHandle B = SurfaceWindowAt(at(XR, Y), isMate);  // right foot
    // With no window under either foot the mate falls, unless it has reached
    // the floor, which spans the screen's width and carries it like a window.
    if (A == desktop::kNoWindow && B == desktop::kNoWindow && XR < screenWidth && L > 0 && Y < floorY)
        return mpFalling;
    if (StepDX != 0 && (XR > screenWidth || L < 0)) return P0;
    if (FPlace == mpFalling && A != B) return P0;
    if (StepDX != 0 && A != B &&
        ((StepDX > 0 && A != desktop::kNoWindow) || (StepDX < 0 && B != desktop::kNoWindow)))
        return mpAtEdge;

    const desktop::WindowHandle F = A != desktop::kNoWindow ? A : B;                   // the foot window
    const desktop::WindowHandle C = SurfaceWindowAt(at(L + (XR - L) / 2, T), isMate);  // crown
    if (C != desktop::kNoWindow && A == C && B == C) return mpFalling;

    // The snap: the ground line goes onto the top row of the carrying window.
    desktop::TRect rect;
    if (C != F && A == B && F != desktop::kNoWindow && probe.GetWindowRect(F, rect)) FPosition.Y = rect.Top;

    if (FPlace == mpAtEdge) return P0;
    if (StepDX == 0) return mpOnSurface;

    const std::int64_t M = T + (std::int64_t(Y) - T) / 2;  // half-way down the form
    const bool movingRight = StepDX > 0;
    const desktop::WindowHandle D = SurfaceWindowAt(at(movingRight ? XR : L, M), isMate);  // front
    if (isMate) {
        const std::uint32_t ahead = movingRight ? WM_MATE_MEET_MIRRORED : WM_MATE_MEET_UNMIRRORED;
        const std::uint32_t own = movingRight ? WM_MATE_MEET_UNMIRRORED : WM_MATE_MEET_MIRRORED;
        FDesktop.app.PostMessage(D, ahead, 0, 0);
        FDesktop.app.PostMessage(FOwner.Handle(), own, 1, 0);
    }
    if (D == desktop::kNoWindow) return mpOnSurface;
    return movingRight ? mpBlockedRight : mpBlockedLeft;
}

desktop::WindowHandle TZZoveziVavi::SurfaceWindowAt(TPoint Point, bool& IsMate) {
    desktop::WindowProbe& probe = FDesktop.probe;
    IsMate = false;
    desktop::WindowHandle H = probe.WindowFromPoint(Point);
    if (H == desktop::kNoWindow) return desktop::kNoWindow;
    for (int climb = 0; climb < kMaxParentClimb; ++climb) {
        const desktop::WindowHandle parent = probe.GetParent(H);
        if (parent == desktop::kNoWindow) break;
        H = parent;
    }
    if (H == FOwner.Handle()) return desktop::kNoWindow;

    desktop::TRect rect;
    if (!probe.GetWindowRect(H, rect)) return desktop::kNoWindow;
    if (rect.Bottom <= rect.Top || rect.Right <= rect.Left) return desktop::kNoWindow;
    if (rect.Top == 0 && rect.Bottom == probe.ScreenHeight() && rect.Right == probe.ScreenWidth() &&
        rect.Left == 0)
        return desktop::kNoWindow;

    std::string title = probe.GetWindowText(H);
    title = title.substr(0, std::min(title.find('\0'), kMaxTitleBytes));
    IsMate = title == FOwner.Caption();
    const std::uint32_t style = probe.GetWindowStyle(H);
    if (IsMate) return desktop::kNoWindow;
    // A window reaching to the top of the screen or above it (snapped or
    // tiled to a half, under a taskbar docked at the top) would carry the
    // mate with its whole body above the screen, out of sight. A fellow
    // mate there is still met.
    if (rect.Top <= 0) return desktop::kNoWindow;
    if (!probe.IsWindowVisible(H)) return desktop::kNoWindow;
    if ((style & desktop::WS_CHILD) != 0) return desktop::kNoWindow;
    if ((style & desktop::WS_POPUPWINDOW) == desktop::WS_POPUPWINDOW) return desktop::kNoWindow;
    if ((style & desktop::WS_MAXIMIZE) != 0) return desktop::kNoWindow;
    return H;
}

void TZZoveziVavi::Respawn() {
    FDesktop.random.Randomize();
    const std::int32_t width = FDesktop.probe.ScreenWidth();
    FPosition.X = FDesktop.random.Random(width / 2) + width / 4;
    FPosition.Y = 0;
    MoveAnchorTo(FPosition);
    SharedSteps().ActionFrames[0].Interval = 0;
    FStep = 0;
    FPlace = mpFalling;
    StartAction("");
}

}  // namespace zscreenmate
