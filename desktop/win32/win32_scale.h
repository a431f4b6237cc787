// The whole scale the cow is drawn at on Windows, from the display's DPI,
// and the probe seen through it: every engine pixel is a square of
// scale x scale screen pixels with the screen's top-left corner at the
// engine's (0, 0), as --scale does on X11.
#pragma once

#include <cstdint>

#include "desktop/window_probe.h"

namespace desktop::win32 {

constexpr int kMinScale = 1;
constexpr int kMaxScale = 4;
constexpr int kBaseDpi = 96;  // 100 %: one engine pixel, one screen pixel

// DPI / 96 rounded to the nearest whole number (150 % gives 2), 1 to 4.
int WholeScaleForDpi(int dpi);

// The DPI of the screen as this process sees it (the system's DPI: the
// primary monitor's at log-on).
int ScreenDpi();

// Engine pixels to screen pixels and back (down for a point, up for a
// rectangle's edge: the engine pixels whose top-left screen pixel lies
// inside it).
std::int32_t ToScreen(std::int32_t engine, int scale);
std::int32_t PointToEngine(std::int32_t screen, int scale);
std::int32_t EdgeToEngine(std::int32_t screen, int scale);

class ScaledProbe : public WindowProbe {
public:
    ScaledProbe(WindowProbe& screenProbe, int scale) : screen_(screenProbe), scale_(scale) {}
    void SetScale(int scale) { scale_ = scale; }

    void BeginProbes() override { screen_.BeginProbes(); }
    WindowHandle WindowFromPoint(TPoint point) override {
        return screen_.WindowFromPoint({ToScreen(point.X, scale_), ToScreen(point.Y, scale_)});
    }
    WindowHandle GetParent(WindowHandle window) override { return screen_.GetParent(window); }
    bool GetWindowRect(WindowHandle window, TRect& rect) override {
        TRect screen;
        if (!screen_.GetWindowRect(window, screen)) return false;
        rect = {EdgeToEngine(screen.Left, scale_), EdgeToEngine(screen.Top, scale_),
                EdgeToEngine(screen.Right, scale_), EdgeToEngine(screen.Bottom, scale_)};
        return true;
    }
    std::string GetWindowText(WindowHandle window) override { return screen_.GetWindowText(window); }
    std::uint32_t GetWindowStyle(WindowHandle window) override { return screen_.GetWindowStyle(window); }
    bool IsWindowVisible(WindowHandle window) override { return screen_.IsWindowVisible(window); }
    std::int32_t ScreenWidth() override { return screen_.ScreenWidth() / scale_; }
    std::int32_t ScreenHeight() override { return screen_.ScreenHeight() / scale_; }

private:
    WindowProbe& screen_;
    int scale_;
};

}  // namespace desktop::win32
