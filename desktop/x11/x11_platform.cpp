#include "desktop/x11/x11_platform.h"

#include <FL/Fl.H>
#include <FL/x.H>
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "desktop/clock_random.h"
#include "desktop/retry_with_backoff.h"
#include "desktop/x11/compositor/open_compositor_window_source.h"
#include "desktop/x11/fltk_error_window.h"
#include "desktop/x11/sdl_sound_player.h"
#include "desktop/x11/session_bus_autolaunch.h"
#include "desktop/x11/x11_dialog.h"
#include "desktop/x11/x11_error_trap.h"
#include "desktop/x11/x11_main_form.h"
#include "desktop/x11/x11_message_transport.h"
#include "desktop/x11/x11_popup_menu.h"
#include "desktop/x11/quit_signals.h"
#include "desktop/x11/x11_shell.h"
#include "desktop/x11/fltk_timer.h"
#include "desktop/x11/screen_mapped_probe.h"
#include "desktop/x11/x11_window_probe.h"
#include "desktop/x11/x11_sync_requests.h"

namespace desktop::x11 {

namespace {

X11Platform* g_platform = nullptr;

// Errors of requests made without a trap: the program carries on. Xlib's
// default handler would end the process, and another client can provoke one
// at will, e.g. a drag-and-drop message naming a window that does not exist,
// which FLTK answers.
int ReportXError(Display* display, XErrorEvent* error) {
    char text[160] = "";
    XGetErrorText(display, error->error_code, text, sizeof text);
    std::fprintf(stderr, "quorvel: X error ignored: %s (request %d.%d, resource 0x%lx)\n", text,
                 int(error->request_code), int(error->minor_code), error->resourceid);
    return 0;
}

// The atoms FLTK asks for one by one while it opens the display, and those
// of this platform. Asking for them all in one request first fills Xlib's
// atom cache, which then answers each of FLTK's calls without a round trip
// to the server: some forty round trips less before the first frame.
void PrefetchAtoms(Display* display) {
    static const char* const kNames[] = {
        "WM_DELETE_WINDOW",
        "WM_PROTOCOLS",
        "_MOTIF_WM_HINTS",
        "TARGETS",
        "CLIPBOARD",
        "TIMESTAMP",
        "PRIMARY_TIMESTAMP",
        "CLIPBOARD_TIMESTAMP",
        "XdndAware",
        "XdndSelection",
        "XdndEnter",
        "XdndTypeList",
        "XdndPosition",
        "XdndLeave",
        "XdndDrop",
        "XdndStatus",
        "XdndActionCopy",
        "XdndFinished",
        "text/uri-list",
        "text/plain;charset=UTF-8",
        "text/plain;charset=utf-8",
        "text/plain",
        "TEXT",
        "COMPOUND_TEXT",
        "UTF8_STRING",
        "image/bmp",
        "image/png",
        "INCR",
        "_NET_WM_PID",
        "_NET_WM_NAME",
        "_NET_WM_ICON_NAME",
        "_NET_SUPPORTING_WM_CHECK",
        "_NET_WM_STATE",
        "_NET_WM_STATE_FULLSCREEN",
        "_NET_WM_FULLSCREEN_MONITORS",
        "_NET_WORKAREA",
        "_NET_WM_ICON",
        "_NET_WM_CM_S0",
        "_NET_ACTIVE_WINDOW",
        "_QUORVEL_MESSAGE",
        "_QUORVEL_SYNC",
    };
    Atom atoms[std::size(kNames)];
    XInternAtoms(display, const_cast<char**>(kNames), int(std::size(kNames)), False, atoms);
}

std::string DisplayName() {
    const char* name = std::getenv("DISPLAY");
    return name ? name : "";
}

// Xlib calls this when the connection to the server is lost (the server
// ended, or cut the connection) and would end the process with a message of
// its own when it returns. The program says it as its other messages are
// said and ends at once with status 1: nothing is left to show or to clean
// up on a display that is gone, and a handler going on into the program's
// own code could only meet the same broken connection again.
int ReportDisplayLost(Display*) {
    std::fprintf(stderr, "quorvel: the connection to the X display '%s' was lost\n", DisplayName().c_str());
    std::fflush(stderr);
    std::_Exit(1);
}

// A busy server may turn a new connection away for a moment (seen with Xvfb
// under load); a few quick tries ride that out. Without DISPLAY there is
// nothing to try.
Display* ConnectToDisplay() {
    Display* display = nullptr;
    RetryWithBackoff(5, std::chrono::milliseconds(20), [&] {
        display = XOpenDisplay(nullptr);
        return display != nullptr || DisplayName().empty();
    });
    return display;
}

}  // namespace

std::variant<std::unique_ptr<X11Platform>, std::string> X11Platform::Open(int scale) {
    if (g_platform) return std::string("quorvel: the X display is already open");
    Display* display = ConnectToDisplay();
    if (!display) {
        const std::string name = DisplayName();
        if (name.empty()) return std::string("quorvel: cannot open the X display (DISPLAY is not set)");
        return "quorvel: cannot open the X display '" + name + "'";
    }
    int shapeEvent = 0, shapeError = 0;
    if (!XShapeQueryExtension(display, &shapeEvent, &shapeError)) {
        XCloseDisplay(display);
        return "quorvel: the X display '" + DisplayName() + "' has no SHAPE extension";
    }
    PreventSessionBusAutolaunch();
    PrefetchAtoms(display);
    // FLTK would end the process on a display it cannot open; handing it an
    // open one keeps the failure in our hands.
    fl_open_display(display);
    XSetErrorHandler(&ReportXError);
    XSetIOErrorHandler(&ReportDisplayLost);
    return std::unique_ptr<X11Platform>(new X11Platform(scale));
}

X11Platform::X11Platform(int scale)
    : errorWindow_(std::make_unique<FltkErrorWindow>()),
      shell_(std::make_unique<X11Shell>()),
      sound_(std::make_unique<SdlSoundPlayer>()),
      random_(std::make_unique<ClockRandom>()),
      screen_(scale),
      rootProbe_(std::make_unique<X11WindowProbe>(std::getenv("DISPLAY"), screen_)),
      probe_(std::make_unique<ScreenMappedProbe>(*rootProbe_, screen_)) {
    g_platform = this;
    // A step's probes take the windows as the server last reported them:
    // what is still on its way is seen one step later, where a round trip
    // at every step of every cow woke both the cow and the server again.
    rootProbe_->SetFreshness(Freshness::kArrived);
    rootProbe_->SetOnWatchedDestroyed([this](WindowHandle window) { OnOwnWindowDestroyed(window); });
    // Before the compositor's window source: opening it may wait a moment
    // for the desktop's first answer, and a SIGTERM meanwhile must still end
    // the program cleanly (a KWin script it loaded is unloaded at the end).
    quitSignals_ = std::make_unique<QuitSignals>([this] { Quit(); });
    rootProbe_->UseCompositorWindows(
        OpenCompositorWindowSource({rootProbe_->ScreenWidth(), rootProbe_->ScreenHeight()}));
    transport_ = std::make_unique<MessageTransport>(fl_display);
    protocolsAtom_ = XInternAtom(fl_display, "WM_PROTOCOLS", False);
    deleteWindowAtom_ = XInternAtom(fl_display, "WM_DELETE_WINDOW", False);
    syncRequests_ = std::make_unique<SyncRequests>(fl_display);
    Fl::add_system_handler(&X11Platform::OnSystemEvent, this);
    Fl::add_check(&X11Platform::OnLoopCheck, this);
}

X11Platform::~X11Platform() {
    Fl::remove_timeout(&X11Platform::OnWatchWithoutSteps, this);
    Fl::remove_check(&X11Platform::OnLoopCheck, this);
    quitSignals_.reset();
    Fl::remove_system_handler(&X11Platform::OnSystemEvent);
    errorWindow_.reset();
    probe_.reset();
    rootProbe_.reset();
    sound_.reset();
    shell_.reset();
    g_platform = nullptr;
}

void X11Platform::Quit() { quitRequested_ = true; }

void X11Platform::SetOnMessage(MessageHook hook) { hook_ = std::move(hook); }

bool X11Platform::HasOnMessage() const { return bool(hook_); }

void X11Platform::PostMessage(WindowHandle target, std::uint32_t message, std::intptr_t wParam,
                              std::intptr_t lParam) {
    if (target == kNoWindow || IsOwnWindow(target)) {
        queue_.push_back(TMsg{target, message, wParam, lParam});
        return;
    }
    transport_->Send(target, message, wParam, lParam);
}

std::unique_ptr<Timer> X11Platform::CreateTimer(std::function<void()> onTimer) {
    return std::make_unique<FltkTimer>(*this, std::move(onTimer));
}

void X11Platform::ShowException(const std::string& message) {
    std::fprintf(stderr, "quorvel: %s\n", message.c_str());
    std::fflush(stderr);
    for (const auto& [window, form] : ownWindows_)
        if (form) form->ShowNothingUntilAFrame();
    errorWindow_->Show(message);
    // An error in a step stops the cow's clock for good, and with it the
    // probes that would hear of the window's end: from now on the window
    // tree is looked at every two seconds instead.
    if (!watchingWithoutSteps_) {
        watchingWithoutSteps_ = true;
        Fl::add_timeout(kWatchWithoutStepsSeconds, &X11Platform::OnWatchWithoutSteps, this);
    }
}

void X11Platform::OnWatchWithoutSteps(void* self) {
    auto* platform = static_cast<X11Platform*>(self);
    platform->rootProbe_->CheckWatched();
    Fl::repeat_timeout(kWatchWithoutStepsSeconds, &X11Platform::OnWatchWithoutSteps, self);
}

std::unique_ptr<PopupMenu> X11Platform::CreatePopupMenu() { return std::make_unique<X11PopupMenu>(*this); }

std::unique_ptr<Dialog> X11Platform::CreateDialog(const DialogLayout& spec) {
    return std::make_unique<X11Dialog>(*this, spec);
}

Shell& X11Platform::GetShell() { return *shell_; }
RandomSource& X11Platform::Random() { return *random_; }
SoundPlayer& X11Platform::Sound() { return *sound_; }
WindowProbe& X11Platform::Probe() { return *probe_; }

std::unique_ptr<MainForm> X11Platform::CreateMainForm(const std::string& caption,
                                                      std::span<const std::uint32_t> icon) {
    return std::make_unique<X11MainForm>(*this, caption, std::vector<std::uint32_t>(icon.begin(), icon.end()));
}

TPoint X11Platform::CentredOnPrimaryMonitor(std::int32_t width, std::int32_t height) const {
    const TRect primary = screen_.Mapping().EngineScreen();
    return TPoint{primary.Left + (primary.Right - primary.Left - width) / 2,
                  primary.Top + (primary.Bottom - primary.Top - height) / 2};
}

// Runs right before the loop flushes the display and waits: what the window
// tree asked for during a step goes out with the step's drawing, and the
// server wakes once for both instead of once for each.
void X11Platform::OnLoopCheck(void* self) {
    auto* platform = static_cast<X11Platform*>(self);
    if (platform->rootProbe_) platform->rootProbe_->FlushRequests();
}

void X11Platform::RegisterWindow(WindowHandle window, X11MainForm* closeTarget) {
    if (window == kNoWindow) return;
    ownWindows_[window] = closeTarget;
    if (closeTarget) rootProbe_->WatchForDestruction(window, true);
}

void X11Platform::UnregisterWindow(WindowHandle window) {
    ownWindows_.erase(window);
    if (rootProbe_) rootProbe_->WatchForDestruction(window, false);
}

bool X11Platform::IsOwnWindow(WindowHandle window) const { return ownWindows_.count(window) != 0; }

void X11Platform::MainFormClosed(const MainForm& form) {
    if (&form == runningForm_) runningFormClosed_ = true;
}

bool X11Platform::Run(MainForm& mainForm) {
    runningForm_ = &mainForm;
    runningFormClosed_ = false;
    if (!quitRequested_) Guarded([&] { mainForm.Show(); });
    while (!quitRequested_ && !runningFormClosed_) {
        DeliverQueuedMessages();
        if (quitRequested_ || runningFormClosed_) break;
        // Every message queued before a sync request has now been handled.
        syncRequests_->AnswerAll();
        if (queue_.empty())
            Fl::wait(1e20);
        else
            Fl::check();
    }
    runningForm_ = nullptr;
    const bool quit = quitRequested_;
    quitRequested_ = false;
    return quit;
}

void X11Platform::DeliverQueuedMessages() {
    // Messages that the hook posts wait for the next round, after the events
    // that arrived meanwhile.
    for (std::size_t n = queue_.size(); n > 0 && !queue_.empty(); --n) {
        if (quitRequested_ || runningFormClosed_) return;
        TMsg msg = queue_.front();
        queue_.pop_front();
        MessageHook hook = hook_;  // the hook may replace itself
        if (!hook) continue;
        bool handled = false;
        Guarded([&] { hook(msg, handled); });
    }
}

int X11Platform::OnSystemEvent(void* event, void* self) {
    auto* platform = static_cast<X11Platform*>(self);
    switch (static_cast<XEvent*>(event)->type) {
        case ClientMessage: return platform->HandleClientMessage(event) ? 1 : 0;
        case DestroyNotify: return platform->HandleDestroyedWindow(event) ? 1 : 0;
        case ConfigureNotify:
        case Expose: return platform->SwallowedByMainForm(event) ? 1 : 0;
        default: return 0;
    }
}

// A main form's window takes some events only to leave them unseen by FLTK
// (X11MainForm::SwallowsEvent).
bool X11Platform::SwallowedByMainForm(const void* event) const {
    const auto own = ownWindows_.find(WindowHandle(static_cast<const XEvent*>(event)->xany.window));
    return own != ownWindows_.end() && own->second != nullptr && own->second->SwallowsEvent(event);
}

bool X11Platform::HandleDestroyedWindow(const void* event) {
    const XDestroyWindowEvent& destroyed = static_cast<const XEvent*>(event)->xdestroywindow;
    if (destroyed.event != destroyed.window) return false;
    return OnOwnWindowDestroyed(destroyed.window);
}

// Another client may destroy one of our windows (xkill's gentler cousins do).
// FLTK's own handling of that crashes in this version, and the cow cannot go
// on without its window: the program ends as on SIGTERM. The main form's
// window is watched by the window tree (it takes no StructureNotify events
// here), the others by their own events.
bool X11Platform::OnOwnWindowDestroyed(WindowHandle window) {
    if (!IsOwnWindow(window)) return false;
    std::fprintf(stderr, "quorvel: another program destroyed the window; ending\n");
    ownWindows_.clear();
    Quit();
    return true;
}

bool X11Platform::HandleClientMessage(const void* event) {
    const XClientMessageEvent& message = static_cast<const XEvent*>(event)->xclient;
    if (syncRequests_->Take(message)) {
        // With no message waiting, everything before the request is done.
        if (queue_.empty()) syncRequests_->AnswerAll();
        return true;
    }
    if (transport_->IsMessage(message)) {
        // Whatever its content, FLTK never sees it (it would take a first
        // value equal to WM_DELETE_WINDOW for a close request).
        const std::optional<TMsg> posted = transport_->Decode(message);
        if (posted && IsOwnWindow(posted->hwnd)) queue_.push_back(*posted);
        return true;
    }
    if (message.message_type == protocolsAtom_ && message.format == 32 &&
        Atom(message.data.l[0]) == deleteWindowAtom_) {
        auto it = ownWindows_.find(message.window);
        if (it == ownWindows_.end() || !it->second) return false;
        X11MainForm* form = it->second;
        Guarded([&] { form->Close(); });
        return true;
    }
    return false;
}

}  // namespace desktop::x11
