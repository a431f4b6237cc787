#include "desktop/win32/win32_platform.h"

#include <algorithm>
#include <cstdio>

#include "desktop/win32/win32_dialog.h"
#include "desktop/win32/win32_main_form.h"
#include "desktop/win32/win32_popup_menu.h"
#include "desktop/win32/win32_scale.h"
#include "desktop/win32/win32_shell.h"
#include "desktop/win32/win32_sound_player.h"
#include "desktop/win32/win32_text.h"
#include "desktop/win32/win32_timer.h"
#include "desktop/win32/win32_window_probe.h"
#include "desktop/clock_random.h"
#include "desktop/win32/windows_api.h"

#include <commctrl.h>

namespace desktop::win32 {

namespace {

Win32Platform* g_platform = nullptr;

constexpr const wchar_t* kTimerWindowClass = L"QuorvelTimers";

// Not the cow's own caption: a cow takes a window titled "Quorvel" for
// another cow.
constexpr const wchar_t* kErrorCaption = L"Quorvel - errore";

LRESULT CALLBACK TimerWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_TIMER && g_platform) {
        g_platform->OnTimer(wParam);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

bool RegisterTimerWindowClass() {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &TimerWindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kTimerWindowClass;
    return RegisterClassExW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

HWND ToHwnd(WindowHandle window) { return reinterpret_cast<HWND>(window); }

}  // namespace

std::variant<std::unique_ptr<Win32Platform>, std::string> Win32Platform::Open(int scale, bool followDpi) {
    if (g_platform) return std::string("quorvel: the platform is already open");
    // The tooltips live in the common controls.
    INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    if (!RegisterTimerWindowClass()) return std::string("quorvel: cannot register the window classes");
    std::unique_ptr<Win32Platform> platform(new Win32Platform(std::clamp(scale, kMinScale, kMaxScale)));
    platform->followDpi_ = followDpi;
    // A message-only window: no place on the desktop, so no probe finds it.
    platform->timerWindow_ = CreateWindowExW(0, kTimerWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                             GetModuleHandleW(nullptr), nullptr);
    if (!platform->timerWindow_) return std::string("quorvel: cannot create the timer window");
    return platform;
}

Win32Platform::Win32Platform(int scale)
    : scale_(scale),
      probe_(std::make_unique<Win32WindowProbe>()),
      scaledProbe_(std::make_unique<ScaledProbe>(*probe_, scale)),
      sound_(std::make_unique<Win32SoundPlayer>()),
      shell_(std::make_unique<Win32Shell>()),
      random_(std::make_unique<ClockRandom>()) {
    g_platform = this;
}

Win32Platform::~Win32Platform() {
    if (timerWindow_) DestroyWindow(timerWindow_);
    sound_.reset();
    g_platform = nullptr;
}

// --- application --------------------------------------------------------------

void Win32Platform::SetOnMessage(MessageHook hook) { hook_ = std::move(hook); }

bool Win32Platform::HasOnMessage() const { return bool(hook_); }

void Win32Platform::PostMessage(WindowHandle target, std::uint32_t message, std::intptr_t wParam,
                                std::intptr_t lParam) {
    // To no window: a thread message in this thread's own queue. The result
    // is not looked at; a window that has gone takes nothing.
    if (target == kNoWindow)
        PostThreadMessageW(GetCurrentThreadId(), message, WPARAM(wParam), LPARAM(lParam));
    else
        PostMessageW(ToHwnd(target), message, WPARAM(wParam), LPARAM(lParam));
}

std::unique_ptr<Timer> Win32Platform::CreateTimer(std::function<void()> onTimer) {
    return std::make_unique<Win32Timer>(*this, std::move(onTimer));
}

void Win32Platform::ShowException(const std::string& message) {
    std::fprintf(stderr, "quorvel: %s\n", message.c_str());
    std::fflush(stderr);
    // Owned by no window, so the cow's window stays enabled: drag, menu and
    // close go on working while the message is shown. It does not take the
    // foreground: a cow walking behind the user's work does not steal the
    // keyboard from it.
    const std::wstring text = Widen(message);
    MessageBoxW(nullptr, text.c_str(), kErrorCaption, MB_OK | MB_ICONERROR);
}

void Win32Platform::RegisterTimer(std::uintptr_t id, Win32Timer* timer) { timers_[id] = timer; }

void Win32Platform::UnregisterTimer(std::uintptr_t id) { timers_.erase(id); }

void Win32Platform::OnTimer(std::uintptr_t id) {
    auto it = timers_.find(id);
    if (it == timers_.end()) {
        KillTimer(timerWindow_, id);  // a tick of a timer freed meanwhile
        return;
    }
    it->second->Tick();
}

// --- host desktop ---------------------------------------------------------------

std::unique_ptr<PopupMenu> Win32Platform::CreatePopupMenu() { return std::make_unique<Win32PopupMenu>(*this); }

std::unique_ptr<Dialog> Win32Platform::CreateDialog(const DialogLayout& spec) {
    return std::make_unique<Win32Dialog>(*this, spec);
}

Shell& Win32Platform::GetShell() { return *shell_; }
RandomSource& Win32Platform::Random() { return *random_; }
SoundPlayer& Win32Platform::Sound() { return *sound_; }
WindowProbe& Win32Platform::Probe() { return *scaledProbe_; }

void Win32Platform::SetScale(int scale) {
    scale_ = std::clamp(scale, kMinScale, kMaxScale);
    scaledProbe_->SetScale(scale_);
}

std::unique_ptr<MainForm> Win32Platform::CreateMainForm(const std::string& caption,
                                                        std::span<const std::uint32_t>) {
    // The window takes the program's icon from its resources.
    return std::make_unique<Win32MainForm>(*this, caption);
}

HWND Win32Platform::MenuOwner() const { return mainForm_ ? mainForm_->Window() : timerWindow_; }

void Win32Platform::RegisterMainForm(Win32MainForm* form) { mainForm_ = form; }

void Win32Platform::UnregisterMainForm(Win32MainForm* form) {
    if (mainForm_ == form) mainForm_ = nullptr;
}

void Win32Platform::MainFormClosed(const MainForm& form) {
    if (&form == runningForm_) runningFormClosed_ = true;
}

// --- the loop -------------------------------------------------------------------

void Win32Platform::Quit() {
    quitRequested_ = true;
    // WM_QUIT ends every nested loop too: the system's own loops (menu,
    // move, message box) hand it on outwards, and so does the modal box.
    PostQuitMessage(0);
}

void Win32Platform::DeliverToHook(TMsg& msg, bool& handled) {
    MessageHook hook = hook_;  // the hook may replace itself
    if (hook) Guarded([&] { hook(msg, handled); });
}

bool Win32Platform::Run(MainForm& mainForm) {
    runningForm_ = &mainForm;
    runningFormClosed_ = false;
    if (!quitRequested_) Guarded([&] { mainForm.Show(); });
    MSG msg;
    while (!quitRequested_ && !runningFormClosed_) {
        if (mainForm_) mainForm_->ApplyGeometry();
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0) {
            quitRequested_ = true;
            break;
        }
        if (got < 0) break;
        // Every retrieved message, thread messages included, goes to the
        // hook first; Handled stops the dispatch.
        TMsg retrieved{reinterpret_cast<WindowHandle>(msg.hwnd), msg.message, std::intptr_t(msg.wParam),
                       std::intptr_t(msg.lParam)};
        bool handled = false;
        DeliverToHook(retrieved, handled);
        if (handled) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    runningForm_ = nullptr;
    const bool quit = quitRequested_;
    quitRequested_ = false;
    return quit;
}

}  // namespace desktop::win32
