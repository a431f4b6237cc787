// The X11 application object: the display (opened through FLTK), the
// process's message queue and its single hook, timers, the default exception
// handling, and the factories of menus and dialogs.
//
// Messages to and from other processes: x11_message_transport.h.
//
// A client that wants to wait until we have handled everything it sent sends
// a sync request (x11_sync_requests.h); the loop answers it once the earlier
// events and the messages they queued have been handled.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <map>
#include <string>
#include <variant>

#include "desktop/platform.h"
#include "desktop/x11/x11_screen.h"

namespace desktop {
class ClockRandom;
}  // namespace desktop

namespace desktop::x11 {

class FltkErrorWindow;
class MessageTransport;
class QuitSignals;
class X11Shell;
class SdlSoundPlayer;
class SyncRequests;

class X11MainForm;
class X11WindowProbe;
class ScreenMappedProbe;

class X11Platform : public Platform {
public:
    // Opens the X display (the DISPLAY variable) through FLTK. Returns the
    // platform, or the text of the failure ("quorvel: cannot open the X
    // display ':5'"). Only one platform may exist at a time. scale: the
    // integer factor (1 to 4) by which the cow's pixels, sizes and moves are
    // enlarged on the screen; the engine keeps its own pixels.
    static std::variant<std::unique_ptr<X11Platform>, std::string> Open(int scale = 1);

    ~X11Platform() override;
    X11Platform(const X11Platform&) = delete;
    X11Platform& operator=(const X11Platform&) = delete;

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
    // Its own xcb connection to the same display, in the engine's
    // coordinates. Making it reads the monitors (two round trips); the
    // windows are read at the first BeginProbes.
    WindowProbe& Probe() override;
    std::unique_ptr<MainForm> CreateMainForm(const std::string& caption,
                                             std::span<const std::uint32_t> icon) override;
    bool Run(MainForm& mainForm) override;
    // SIGTERM and SIGINT call it.
    void Quit() override;
    bool QuitRequested() const { return quitRequested_; }

    // Where a window of that size goes to be centred on the primary
    // monitor, in root coordinates.
    TPoint CentredOnPrimaryMonitor(std::int32_t width, std::int32_t height) const;

    // The engine's screen (primary monitor, scale), kept current by the
    // window probe and read by the forms.
    X11Screen& Screen() { return screen_; }

    // --- used by the forms of this platform --------------------------------
    // A window of this process; a close request sent to it by the window
    // manager or another client goes to closeTarget (none: ignored here).
    void RegisterWindow(WindowHandle window, X11MainForm* closeTarget);
    void UnregisterWindow(WindowHandle window);
    bool IsOwnWindow(WindowHandle window) const;
    // The probe of root coordinates, where a main form tells its window's
    // shape.
    X11WindowProbe& RootProbe() { return *rootProbe_; }
    // The main form reports that it has closed: the loop running it ends.
    void MainFormClosed(const MainForm& form);
    // Runs a handler coming from the platform's callbacks; an exception goes
    // to ShowException.
    template <typename F>
    void Guarded(F&& f) {
        try {
            f();
        } catch (const std::exception& e) {
            ShowException(e.what());
        }
    }

private:
    explicit X11Platform(int scale);
    void DeliverQueuedMessages();
    static int OnSystemEvent(void* event, void* self);
    bool HandleClientMessage(const void* event);
    bool HandleDestroyedWindow(const void* event);
    bool OnOwnWindowDestroyed(WindowHandle window);
    static void OnWatchWithoutSteps(void* self);
    static constexpr double kWatchWithoutStepsSeconds = 2.0;
    bool SwallowedByMainForm(const void* event) const;
    static void OnLoopCheck(void* self);

    std::deque<TMsg> queue_;
    MessageHook hook_;
    std::map<WindowHandle, X11MainForm*> ownWindows_;
    bool watchingWithoutSteps_ = false;
    const MainForm* runningForm_ = nullptr;
    bool runningFormClosed_ = false;
    bool quitRequested_ = false;
    std::unique_ptr<QuitSignals> quitSignals_;
    std::unique_ptr<MessageTransport> transport_;
    unsigned long protocolsAtom_ = 0;
    unsigned long deleteWindowAtom_ = 0;
    std::unique_ptr<FltkErrorWindow> errorWindow_;
    std::unique_ptr<X11Shell> shell_;
    std::unique_ptr<SdlSoundPlayer> sound_;
    std::unique_ptr<ClockRandom> random_;
    X11Screen screen_;
    // The probe of root coordinates, and the engine's view of it through
    // the screen mapping (primary monitor at (0, 0), scale).
    std::unique_ptr<X11WindowProbe> rootProbe_;
    std::unique_ptr<ScreenMappedProbe> probe_;
    std::unique_ptr<SyncRequests> syncRequests_;
};

}  // namespace desktop::x11
