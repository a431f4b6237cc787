// The engine's view of a window probe that answers in X root coordinates:
// points go from the engine's coordinates to the root's, rectangles and the
// screen's size come back, by the screen's current mapping (primary monitor
// at (0, 0), the scale taken out). Plain C++: the in-memory desktop can
// stand in for the root.
#pragma once

#include "desktop/window_probe.h"
#include "desktop/x11/x11_screen.h"

namespace desktop::x11 {

class ScreenMappedProbe : public WindowProbe {
public:
    // Both must outlive the probe. The root probe keeps the screen current
    // in its BeginProbes (the X11 one follows the monitors there).
    ScreenMappedProbe(WindowProbe& rootProbe, const X11Screen& screen) : root_(rootProbe), screen_(screen) {}

    void BeginProbes() override { root_.BeginProbes(); }
    WindowHandle WindowFromPoint(TPoint point) override {
        return root_.WindowFromPoint(screen_.Mapping().ToRoot(point));
    }
    WindowHandle GetParent(WindowHandle window) override { return root_.GetParent(window); }
    bool GetWindowRect(WindowHandle window, TRect& rect) override {
        TRect root;
        if (!root_.GetWindowRect(window, root)) return false;
        rect = screen_.Mapping().ToEngine(root);
        return true;
    }
    std::string GetWindowText(WindowHandle window) override { return root_.GetWindowText(window); }
    std::uint32_t GetWindowStyle(WindowHandle window) override { return root_.GetWindowStyle(window); }
    bool IsWindowVisible(WindowHandle window) override { return root_.IsWindowVisible(window); }
    std::int32_t ScreenWidth() override { return screen_.Mapping().EngineWidth(); }
    std::int32_t ScreenHeight() override { return screen_.Mapping().EngineHeight(); }

private:
    WindowProbe& root_;
    const X11Screen& screen_;
};

}  // namespace desktop::x11
