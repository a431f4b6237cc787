// The Windows probe as Windows 10 and 11 answer it, on a window of its own
// (run under Wine on Xvfb). Wine has no DWM that names visible frames or
// cloaks windows: a DWM whose answers the test sets plays that part, and
// the system's DWM shows the fallback to the window's rectangle.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "desktop/win32/dwm_queries.h"
#include "desktop/win32/win32_window_probe.h"
// Last: its macros would rename the names of the headers above.
#include "desktop/win32/windows_api.h"

namespace desktop::win32 {
namespace {

class ScriptedDwm : public DwmQueries {
public:
    std::map<WindowHandle, TRect> frames;
    std::set<WindowHandle> cloaked;

    bool ExtendedFrameBounds(WindowHandle window, TRect& frame) override {
        auto found = frames.find(window);
        if (found == frames.end()) return false;
        frame = found->second;
        return true;
    }
    bool IsCloaked(WindowHandle window) override { return cloaked.count(window) != 0; }
};

// A resizable window as Windows 10 draws it: 7 invisible pixels on the
// left, right and bottom of the rectangle, none at the top.
constexpr TRect kRect{200, 150, 500, 400};
constexpr TRect kVisibleFrame{207, 150, 493, 393};

class DwmProbeTest : public ::testing::Test {
protected:
    void SetUp() override {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = &DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"QuorvelDwmProbeTest";
        RegisterClassExW(&windowClass);
        window_ = CreateWindowExW(0, windowClass.lpszClassName, L"Editor", WS_POPUP, kRect.Left, kRect.Top,
                                  kRect.Right - kRect.Left, kRect.Bottom - kRect.Top, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(window_, nullptr);
        ShowWindow(window_, SW_SHOWNA);
        UpdateWindow(window_);
        Pump();
        auto owned = std::make_unique<ScriptedDwm>();
        dwm_ = owned.get();
        probe_ = std::make_unique<Win32WindowProbe>(std::move(owned));
    }
    void TearDown() override {
        if (window_) DestroyWindow(window_);
    }

    static void Pump() {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    }
    WindowHandle Handle() const { return reinterpret_cast<WindowHandle>(window_); }

    HWND window_ = nullptr;
    ScriptedDwm* dwm_ = nullptr;
    std::unique_ptr<Win32WindowProbe> probe_;
};

TEST_F(DwmProbeTest, TheVisibleFrameWhereTheDwmNamesOneElseTheRectangle) {
    TRect rect;
    ASSERT_TRUE(probe_->GetWindowRect(Handle(), rect));
    EXPECT_EQ(rect, kRect);

    dwm_->frames[Handle()] = kVisibleFrame;
    ASSERT_TRUE(probe_->GetWindowRect(Handle(), rect));
    EXPECT_EQ(rect, kVisibleFrame);

    // An empty answer is no frame.
    dwm_->frames[Handle()] = TRect{300, 300, 300, 300};
    ASSERT_TRUE(probe_->GetWindowRect(Handle(), rect));
    EXPECT_EQ(rect, kRect);

    // A window that is gone has no rectangle, whatever the DWM says.
    dwm_->frames[Handle()] = kVisibleFrame;
    const WindowHandle gone = Handle();
    DestroyWindow(window_);
    window_ = nullptr;
    EXPECT_FALSE(probe_->GetWindowRect(gone, rect));
}

// The invisible borders hold no window: a foot there stands in thin air.
TEST_F(DwmProbeTest, APointInTheInvisibleBordersIsOnNoWindow) {
    struct Case {
        const char* where;
        TPoint point;
        bool onWindow;
    };
    const Case cases[] = {
        {"inside the frame", {300, 200}, true},
        {"first column of the frame", {207, 200}, true},
        {"left border", {203, 200}, false},
        {"right border", {495, 200}, false},
        {"last column of the frame", {492, 200}, true},
        {"bottom border", {300, 396}, false},
        {"top row", {300, 150}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        dwm_->frames.clear();
        EXPECT_EQ(probe_->WindowFromPoint(c.point), Handle()) << "without a DWM the whole rectangle counts";
        dwm_->frames[Handle()] = kVisibleFrame;
        EXPECT_EQ(probe_->WindowFromPoint(c.point), c.onWindow ? Handle() : kNoWindow);
    }
}

TEST_F(DwmProbeTest, ACloakedWindowIsNotVisible) {
    EXPECT_TRUE(probe_->IsWindowVisible(Handle()));
    dwm_->cloaked.insert(Handle());
    EXPECT_FALSE(probe_->IsWindowVisible(Handle()));
    dwm_->cloaked.clear();
    ShowWindow(window_, SW_HIDE);
    EXPECT_FALSE(probe_->IsWindowVisible(Handle()));
}

// Wine's DWM names no frame that differs from the rectangle and cloaks
// nothing: the probe with the system's DWM sees the window as user32 does.
TEST_F(DwmProbeTest, TheSystemsDwmUnderWineFallsBackToTheRectangle) {
    Win32WindowProbe system;
    TRect rect;
    ASSERT_TRUE(system.GetWindowRect(Handle(), rect));
    EXPECT_EQ(rect, kRect);
    EXPECT_TRUE(system.IsWindowVisible(Handle()));
    EXPECT_EQ(system.WindowFromPoint({203, 396}), Handle());
}

}  // namespace
}  // namespace desktop::win32
