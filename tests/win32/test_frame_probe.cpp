// The probe on windows with a caption and sizing borders, as real programs
// have (run under Wine on Xvfb, with and without a window manager). Wine
// leaves that frame to the X window manager, and user32's WindowFromPoint
// does not find the window there; the probe must find it on every row and
// column of its rectangle that nothing above covers, so that the row the
// cow lands on is one it can walk on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop/win32/win32_window_probe.h"
// Last: its macros would rename the names of the headers above.
#include "desktop/win32/windows_api.h"

namespace desktop::win32 {
namespace {

constexpr const wchar_t* kClassName = L"QuorvelFrameProbeTest";

struct Made {
    HWND window = nullptr;
    WindowHandle Handle() const { return reinterpret_cast<WindowHandle>(window); }
};

class FrameProbeTest : public ::testing::Test {
protected:
    void SetUp() override {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = &DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
        windowClass.lpszClassName = kClassName;
        RegisterClassExW(&windowClass);
    }
    void TearDown() override {
        for (HWND window : made_) DestroyWindow(window);
    }

    // A window of `style` at the rectangle asked for, shown unless told,
    // stacked above the windows made before it.
    Made Make(DWORD style, TRect rect, bool shown = true) {
        HWND window =
            CreateWindowExW(0, kClassName, L"Framed", style, rect.Left, rect.Top, rect.Right - rect.Left,
                            rect.Bottom - rect.Top, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        EXPECT_NE(window, nullptr);
        if (window) made_.push_back(window);
        if (window && shown) {
            ShowWindow(window, SW_SHOWNA);
            SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
            UpdateWindow(window);
        }
        Pump();
        return {window};
    }
    Made Captioned(TRect rect, bool shown = true) { return Make(WS_OVERLAPPEDWINDOW, rect, shown); }

    TRect RectOf(const Made& made) {
        TRect rect;
        EXPECT_TRUE(probe_.GetWindowRect(made.Handle(), rect));
        return rect;
    }
    static TRect ClientOf(const Made& made) {
        RECT client{};
        GetClientRect(made.window, &client);
        POINT origin{0, 0};
        ClientToScreen(made.window, &origin);
        return {origin.x, origin.y, origin.x + client.right, origin.y + client.bottom};
    }
    static void Pump() {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    }
    // The top-level window the probe names at a point.
    WindowHandle TopLevelAt(TPoint point) {
        probe_.BeginProbes();
        const WindowHandle found = probe_.WindowFromPoint(point);
        if (found == kNoWindow) return kNoWindow;
        return reinterpret_cast<WindowHandle>(GetAncestor(reinterpret_cast<HWND>(found), GA_ROOT));
    }

    Win32WindowProbe probe_;
    std::vector<HWND> made_;
};

// Every column of the top row, and every row of the caption, is the window;
// the row above it and the column past its right end are not.
TEST_F(FrameProbeTest, TheTopRowAndTheCaptionAreTheWindow) {
    const Made window = Captioned({200, 150, 500, 400});
    const TRect rect = RectOf(window);
    const TRect client = ClientOf(window);
    ASSERT_GT(client.Top, rect.Top) << "a captioned window has a frame above its client area";
    for (std::int32_t x : {rect.Left, rect.Left + 1, (rect.Left + rect.Right) / 2, rect.Right - 1}) {
        SCOPED_TRACE("column " + std::to_string(x));
        for (std::int32_t y = rect.Top; y <= client.Top; ++y)
            EXPECT_EQ(TopLevelAt({x, y}), window.Handle()) << "row " << y;
        EXPECT_NE(TopLevelAt({x, rect.Top - 1}), window.Handle()) << "the row above the window";
    }
    EXPECT_NE(TopLevelAt({rect.Right, rect.Top}), window.Handle()) << "the column past the right end";
    EXPECT_EQ(TopLevelAt({rect.Left + 2, (rect.Top + rect.Bottom) / 2}), window.Handle()) << "the left border";
    EXPECT_EQ(TopLevelAt({(rect.Left + rect.Right) / 2, rect.Bottom - 1}), window.Handle()) << "the bottom border";
}

// Stacking decides on the frame as it does inside: a window above covering
// part of the caption is found there, the captioned window beside it; of two
// captions one over the other, the upper one; a hidden window is not found.
TEST_F(FrameProbeTest, TheWindowAboveIsFoundOnTheFrame) {
    const Made below = Captioned({200, 150, 500, 400});
    const TRect belowRect = RectOf(below);
    const Made cover =
        Make(WS_POPUP, {belowRect.Left - 20, belowRect.Top - 20, belowRect.Left + 100, belowRect.Top + 5});
    const Made upper =
        Captioned({belowRect.Left + 150, belowRect.Top + 2, belowRect.Left + 250, belowRect.Top + 100});
    const TRect upperRect = RectOf(upper);
    const Made hidden =
        Captioned({belowRect.Left + 260, belowRect.Top - 5, belowRect.Right + 30, belowRect.Top + 80}, false);
    const struct {
        const char* where;
        TPoint point;
        WindowHandle expected;
    } cases[] = {
        {"under the cover", {belowRect.Left + 50, belowRect.Top}, cover.Handle()},
        {"beside the cover", {belowRect.Left + 120, belowRect.Top}, below.Handle()},
        {"the upper caption over the lower one", {upperRect.Left + 10, upperRect.Top + 1}, upper.Handle()},
        {"the lower caption beside the upper window", {upperRect.Right + 2, upperRect.Top + 1}, below.Handle()},
        {"where only the hidden window lies", {belowRect.Right + 10, belowRect.Top}, kNoWindow},
        {"the lower caption under the hidden window", {belowRect.Right - 5, belowRect.Top}, below.Handle()},
    };
    ASSERT_LT(upperRect.Right + 2, belowRect.Right - 5);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        EXPECT_EQ(TopLevelAt(c.point), c.expected) << "at (" << c.point.X << ", " << c.point.Y << ")";
    }
    EXPECT_FALSE(probe_.IsWindowVisible(hidden.Handle()));
}

// A window's region is its shape on the frame as well: a point in a hole
// cut out of the caption finds the window behind.
TEST_F(FrameProbeTest, AHoleInTheCaptionFindsTheWindowBehind) {
    const Made behind = Make(WS_POPUP, {150, 100, 600, 450});
    const Made holed = Captioned({200, 150, 500, 400});
    const TRect rect = RectOf(holed);
    // The region is in the window's own pixels: a hole of 40 columns on the
    // top rows.
    HRGN region = CreateRectRgn(0, 0, rect.Right - rect.Left, rect.Bottom - rect.Top);
    HRGN hole = CreateRectRgn(100, 0, 140, 10);
    CombineRgn(region, region, hole, RGN_DIFF);
    DeleteObject(hole);
    SetWindowRgn(holed.window, region, TRUE);
    Pump();
    EXPECT_EQ(TopLevelAt({rect.Left + 120, rect.Top + 2}), behind.Handle()) << "in the hole";
    EXPECT_EQ(TopLevelAt({rect.Left + 99, rect.Top + 2}), holed.Handle()) << "left of the hole";
    EXPECT_EQ(TopLevelAt({rect.Left + 140, rect.Top + 2}), holed.Handle()) << "right of the hole";
    EXPECT_EQ(TopLevelAt({rect.Left + 120, rect.Top + 10}), holed.Handle()) << "below the hole";
}

}  // namespace
}  // namespace desktop::win32
