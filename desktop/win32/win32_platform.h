// The Win32 platform: the application object with its message loop and its
// single hook, the process's message queue, timers, the default exception
// handling (a message box), the factories of the cow's window, menus and
// dialogs, and the probe, sound, shell and random services.
//
// Messages between processes
// --------------------------
// Messages are ordinary window messages. PostMessage to a window posts to
// that window's queue, whichever process owns it; PostMessage to no window
// posts a thread message to the GUI thread's own queue. Any program may post
// 1424 or 1425 to the cow's window (FindWindowW(nullptr, L"Quorvel")) or to
// its GUI thread; the loop hands it to the hook like any other message.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <variant>

#include "desktop/platform.h"

struct HWND__;

namespace desktop::win32 {

class Win32MainForm;
class Win32Timer;
class Win32WindowProbe;
class ScaledProbe;
class Win32SoundPlayer;
class Win32Shell;

class Win32Platform : public Platform {
public:
    // Registers the window classes and creates the hidden window that
    // receives the timers. Returns the platform or the text of the failure.
    // Only one platform may exist at a time.
    // scale: every pixel of the cow and of its moves becomes scale x scale
    // screen pixels (1 to 4); followDpi: the scale follows the display's
    // DPI when it changes (WM_DPICHANGED), as it does unless --scale fixed
    // it.
    static std::variant<std::unique_ptr<Win32Platform>, std::string> Open(int scale = 1, bool followDpi = false);

    ~Win32Platform() override;
    Win32Platform(const Win32Platform&) = delete;
    Win32Platform& operator=(const Win32Platform&) = delete;

    // Application
    void SetOnMessage(MessageHook hook) override;
    bool HasOnMessage() const override;
    void PostMessage(WindowHandle target, std::uint32_t message, std::intptr_t wParam,
                     std::intptr_t lParam) override;
    std::unique_ptr<Timer> CreateTimer(std::function<void()> onTimer) override;
    void ShowException(const std::string& message) override;

    // HostDesktop
    std::unique_ptr<PopupMenu> CreatePopupMenu() override;
    std::unique_ptr<Dialog> CreateDialog(const DialogLayout& spec) override;
    Shell& GetShell() override;

    // Platform
    RandomSource& Random() override;
    SoundPlayer& Sound() override;
    WindowProbe& Probe() override;
    std::unique_ptr<MainForm> CreateMainForm(const std::string& caption,
                                             std::span<const std::uint32_t> icon) override;
    bool Run(MainForm& mainForm) override;
    void Quit() override;
    bool QuitRequested() const { return quitRequested_; }

    // --- used by the pieces of this platform -------------------------------
    HWND__* TimerWindow() const { return timerWindow_; }
    int Scale() const { return scale_; }
    bool FollowsDpi() const { return followDpi_; }
    void SetScale(int scale);
    // A new timer identifier, never used before in this process.
    std::uintptr_t NewTimerId() { return ++lastTimerId_; }
    void RegisterTimer(std::uintptr_t id, Win32Timer* timer);
    void UnregisterTimer(std::uintptr_t id);
    // A WM_TIMER of the timer window: the timer with that identifier ticks
    // (nothing when it has been freed meanwhile).
    void OnTimer(std::uintptr_t id);
    // The window that owns popup menus: the main form while it exists.
    HWND__* MenuOwner() const;
    void RegisterMainForm(Win32MainForm* form);
    void UnregisterMainForm(Win32MainForm* form);
    // The main form reports that it has closed: the loop running it ends.
    void MainFormClosed(const MainForm& form);

    // Runs a handler coming from a window procedure or a timer; an exception
    // goes to ShowException. Nothing may escape into the system's code.
    template <typename F>
    void Guarded(F&& f) {
        try {
            f();
        } catch (const std::exception& e) {
            ShowException(e.what());
        } catch (...) {
            ShowException("unknown error");
        }
    }

private:
    explicit Win32Platform(int scale);
    void DeliverToHook(TMsg& msg, bool& handled);

    MessageHook hook_;
    HWND__* timerWindow_ = nullptr;
    std::uintptr_t lastTimerId_ = 0;
    std::map<std::uintptr_t, Win32Timer*> timers_;
    Win32MainForm* mainForm_ = nullptr;
    const MainForm* runningForm_ = nullptr;
    bool runningFormClosed_ = false;
    bool quitRequested_ = false;
    int scale_ = 1;
    bool followDpi_ = false;
    std::unique_ptr<Win32WindowProbe> probe_;
    std::unique_ptr<ScaledProbe> scaledProbe_;  // the engine's view: probe_ at scale_
    std::unique_ptr<Win32SoundPlayer> sound_;
    std::unique_ptr<Win32Shell> shell_;
    std::unique_ptr<RandomSource> random_;
};

}  // namespace desktop::win32
