/*
 * Simulates a desktop in memory: one object holds the stacking order, message queue, timers and
 * clock, and records what is done to it for a test to inspect. Nothing happens by itself; Advance
 * moves the clock, delivering queued messages through the hook and firing due timers. The creators
 * hand ownership to the caller and keep a plain pointer, which the object's destructor takes back
 * through Unregister, so the desktop must outlive every form, timer, menu and dialog it made.
 * Callbacks such as onDraw, onModal and duringDrag let a test act in the middle of a call.
 */
#include "desktop/sim/sim_desktop.h"

#include <algorithm>
#include <exception>

namespace desktop::sim {

// ---- SimForm ---------------------------------------------------------------

SimForm::SimForm(SimDesktop& desktop, WindowHandle handle, std::string caption)
    : desktop_(desktop), handle_(handle), caption_(std::move(caption)) {}

SimForm::~SimForm() { desktop_.Unregister(this); }

void SimForm::SetShape(const Region* region) {
    if (region)
        shape = *region;
    else
        shape.reset();
    // Records -1 when the shape is taken off, to tell it from an empty region, which records 0 and
    // leaves no pixel of the form to hit.
    calls.push_back({FormCall::SetShape, region ? std::int32_t(region->rects.size()) : -1});
}

void SimForm::Draw(const Bitmap& frame) {
    drawn = frame;
    ++drawCount;
    calls.push_back({FormCall::Draw, 0});
    if (onDraw) onDraw();
}

// The callback runs before the drop, so ticks fired inside it still see the old position. The drop
// writes the fields directly and records no SetLeft or SetTop; dropAt stays set for the next drag.
void SimForm::DragMove() {
    calls.push_back({FormCall::DragMove, 0});
    if (duringDrag) duringDrag();
    if (dropAt) {
        left_ = dropAt->X;
        top_ = dropAt->Y;
    }
}

// A refusal leaves the form as it was. A closed form stays registered until it is destroyed, but
// being hidden it is no longer found by WindowFromPoint.
void SimForm::Close() {
    if (OnCloseQuery && !OnCloseQuery()) return;
    closed = true;
    visible_ = false;
}

void SimForm::Place(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) {
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
}

// ---- SimMenu, SimDialog, SimResources ----------------------------------------

SimMenu::~SimMenu() { desktop_.Unregister(this); }

SimDialog::~SimDialog() { desktop_.Unregister(this); }

void SimMenu::Popup() {
    ++popups;
    if (!choiceOnPopup.empty()) Choose(choiceOnPopup);
}

// Captions must match exactly, including any "&", and the first match wins. An item without a
// handler still counts as chosen.
bool SimMenu::Choose(const std::string& caption) {
    for (const Item& item : items) {
        if (item.caption == caption) {
            if (item.onClick) item.onClick();
            return true;
        }
    }
    return false;
}

// Does not wait: the dialog is open just while onModal runs, and without that callback the call
// returns at once.
void SimDialog::ShowModal() {
    open = true;
    ++shownCount;
    if (desktop_.onModal) desktop_.onModal(*this);
    open = false;
}

// The pointer leads into labels, so adding another label may invalidate it.
const LabelLayout* SimDialog::FindLabel(const std::string& caption) const {
    for (const LabelLayout& label : labels)
        if (label.caption == caption) return &label;
    return nullptr;
}

const ButtonLayout* SimDialog::FindButton(const std::string& caption) const {
    for (const ButtonLayout& button : buttons)
        if (button.caption == caption) return &button;
    return nullptr;
}

// The span views the bytes held in the map and is valid while that entry stays unchanged. An empty
// entry gives an empty span, not nullopt.
std::optional<std::span<const std::uint8_t>> SimResources::FindBitmap(std::int32_t id) const {
    auto it = bitmaps.find(id);
    if (it == bitmaps.end()) return std::nullopt;
    return std::span<const std::uint8_t>(it->second);
}

std::optional<std::span<const std::uint8_t>> SimResources::FindRcData(const std::string& name) const {
    auto it = rcdata.find(name);
    if (it == rcdata.end()) return std::nullopt;
    return std::span<const std::uint8_t>(it->second);
}

// ---- SimTimer -----------------------------------------------------------------

SimTimer::SimTimer(SimDesktop& desktop, std::function<void()> onTimer)
    : desktop_(desktop), onTimer_(std::move(onTimer)), start_(desktop.Now()) {}

SimTimer::~SimTimer() { desktop_.Unregister(this); }

void SimTimer::Restart() {
    start_ = desktop_.Now();
    ++restarts;
}

void SimTimer::SetInterval(std::int32_t ms) {
    // Setting the same interval again must not restart the countdown, or repeated calls would keep
    // putting off the tick.
    if (ms == interval_) return;
    interval_ = ms;
    if (enabled_) Restart();
}

void SimTimer::SetEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    if (enabled_) Restart();
}

std::optional<std::int64_t> SimTimer::Due() const {
    if (!enabled_ || interval_ <= 0) return std::nullopt;
    return start_ + interval_;
}

void SimTimer::Fire() {
    // Done before the handler, so that Due has moved on even if the handler throws; otherwise
    // Advance would pick the same tick again.
    start_ = desktop_.Now();  // a periodic timer counts again from this tick
    try {
        if (onTimer_) onTimer_();
    } catch (const std::exception& e) {
        desktop_.ShowException(e.what());
    }
}

// ---- SimDesktop ---------------------------------------------------------------

SimDesktop::SimDesktop(std::int32_t width, std::int32_t height) : screenWidth(width), screenHeight(height) {}

SimDesktop::~SimDesktop() = default;

WindowHandle SimDesktop::AddWindow(SimWindow window) {
    // Windows and forms draw handles from one counter, so a handle is found in windows_ or in
    // forms_, not in both.
    const WindowHandle handle = nextHandle_++;
    windows_[handle] = std::move(window);
    zorder_.insert(zorder_.begin(), handle);
    return handle;
}

void SimDesktop::RemoveWindow(WindowHandle handle) {
    windows_.erase(handle);
    std::erase(zorder_, handle);
}

// The handle must belong to an existing window or form: WindowFromPoint looks up each entry of
// zorder_ and throws on an unknown one.
void SimDesktop::Raise(WindowHandle handle) {
    std::erase(zorder_, handle);
    zorder_.insert(zorder_.begin(), handle);
}

std::unique_ptr<SimForm> SimDesktop::CreateForm(const std::string& caption) {
    const WindowHandle handle = nextHandle_++;
    auto form = std::make_unique<SimForm>(*this, handle, caption);
    forms_[handle] = form.get();
    zorder_.insert(zorder_.begin(), handle);
    return form;
}

void SimDesktop::Unregister(SimForm* form) {
    forms_.erase(form->Handle());
    std::erase(zorder_, form->Handle());
}

void SimDesktop::Unregister(SimTimer* timer) { std::erase(timers_, timer); }
void SimDesktop::Unregister(SimMenu* menu) { std::erase(menus, menu); }
void SimDesktop::Unregister(SimDialog* dialog) { std::erase(dialogs, dialog); }

void SimDesktop::PostMessage(WindowHandle target, std::uint32_t message, std::intptr_t wParam,
                             std::intptr_t lParam) {
    posted.push_back({TMsg{target, message, wParam, lParam}});
    queue_.push_back(posted.size() - 1);
}

void SimDesktop::PumpMessages() {
    while (!queue_.empty()) {
        const std::size_t index = queue_.front();
        // Taken off the queue before the hook runs, so a nested pump does not deliver it twice.
        // The message is copied and posted is indexed afresh afterwards, because a hook that posts
        // may make the vector move its elements.
        queue_.pop_front();
        TMsg msg = posted[index].msg;
        bool handled = false;
        try {
            if (hook_) hook_(msg, handled);
        } catch (const std::exception& e) {
            ShowException(e.what());
        }
        // Marked even when no hook is set or the hook threw; delivered means only that the message
        // has left the queue.
        posted[index].delivered = true;
        posted[index].handled = handled;
    }
}

std::unique_ptr<Timer> SimDesktop::CreateTimer(std::function<void()> onTimer) {
    auto timer = std::make_unique<SimTimer>(*this, std::move(onTimer));
    timers_.push_back(timer.get());
    return timer;
}

SimTimer* SimDesktop::NextDueTimer(std::int64_t until) const {
    SimTimer* next = nullptr;
    for (SimTimer* timer : timers_) {
        const auto due = timer->Due();
        // The strict comparison lets the timer created first win when two fall due at the same
        // time.
        if (due && *due <= until && (!next || *due < *next->Due())) next = timer;
    }
    return next;
}

// Steps from tick to tick, so handlers see the time their tick was due. With an interval of 100
// started at 0, Advance(250) from 0 ticks at 100 and 200 and ends at 250, with the next tick due
// at 300. Messages posted by a tick are delivered before the next tick, and the timers are
// searched anew each time because a handler may have changed them.
void SimDesktop::Advance(std::int64_t ms) {
    const std::int64_t until = now_ + ms;
    PumpMessages();
    while (SimTimer* timer = NextDueTimer(until)) {
        now_ = std::max(now_, *timer->Due());
        timer->Fire();
        PumpMessages();
    }
    now_ = until;
}

bool SimDesktop::FormContains(const SimForm& form, TPoint point) const {
    if (!form.Visible() || !form.Rect().Contains(point.X, point.Y)) return false;
    // The shape is in the form's own pixels: for a form at (100, 50), the point (110, 60) is
    // tested as (10, 10).
    return !form.shape || form.shape->Contains(point.X - form.Left(), point.Y - form.Top());
}

// Walks from the top down; a point outside a window's shape falls through to whatever lies below.
WindowHandle SimDesktop::WindowFromPoint(TPoint point) {
    for (WindowHandle handle : zorder_) {
        if (auto form = forms_.find(handle); form != forms_.end()) {
            if (FormContains(*form->second, point)) return handle;
            continue;
        }
        const SimWindow& window = windows_.at(handle);
        if (!window.visible || !window.rect.Contains(point.X, point.Y)) continue;
        if (window.shape && !window.shape->Contains(point.X - window.rect.Left, point.Y - window.rect.Top))
            continue;
        return handle;
    }
    return kNoWindow;
}

// An owner that has closed is no parent: the handle would name nothing.
WindowHandle SimDesktop::GetParent(WindowHandle window) {
    auto it = windows_.find(window);
    // Forms are not in windows_, so a form has no parent here.
    if (it == windows_.end()) return kNoWindow;
    const WindowHandle parent = it->second.parent;
    return windows_.count(parent) || forms_.count(parent) ? parent : kNoWindow;
}

bool SimDesktop::GetWindowRect(WindowHandle window, TRect& rect) {
    if (auto form = forms_.find(window); form != forms_.end()) {
        rect = form->second->Rect();
        return true;
    }
    auto it = windows_.find(window);
    if (it == windows_.end()) return false;
    rect = it->second.rect;
    return true;
}

namespace {

// What a 256-byte buffer receives: a C string, so at most 255 bytes and
// nothing from a NUL byte on.
std::string AsTitle(const std::string& text) {
    // Without a NUL, find returns the largest size_t, and the minimum is then 255.
    return text.substr(0, std::min<std::size_t>(text.find('\0'), 255));
}

}  // namespace

std::string SimDesktop::GetWindowText(WindowHandle window) {
    if (auto form = forms_.find(window); form != forms_.end()) return AsTitle(form->second->Caption());
    auto it = windows_.find(window);
    return it == windows_.end() ? std::string() : AsTitle(it->second.title);
}

// Forms report style 0, the same as an unknown handle.
std::uint32_t SimDesktop::GetWindowStyle(WindowHandle window) {
    auto it = windows_.find(window);
    return it == windows_.end() ? 0 : it->second.style;
}

bool SimDesktop::IsWindowVisible(WindowHandle window) {
    if (auto form = forms_.find(window); form != forms_.end()) return form->second->Visible();
    auto it = windows_.find(window);
    return it != windows_.end() && it->second.visible;
}

void SimDesktop::PlayMemory(std::span<const std::uint8_t> wave) {
    // Copies the bytes, so the record outlasts the caller's buffer.
    sounds.push_back({true, std::vector<std::uint8_t>(wave.begin(), wave.end()), {}});
    if (onSound) onSound();
}

void SimDesktop::PlayFile(const std::string& path) {
    sounds.push_back({false, {}, path});
    if (onSound) onSound();
}

// Every request is logged, but one with n <= 0 uses up no injected draw. Injected values are
// clamped into range: a draw of 9 for n = 6 gives 5.
std::int32_t SimDesktop::Random(std::int32_t n) {
    drawRanges.push_back(n);
    if (n <= 0) return 0;
    if (!draws.empty()) {
        const std::int32_t value = draws.front();
        draws.pop_front();
        return std::clamp(value, 0, n - 1);
    }
    if (drawFor) return std::clamp(drawFor(n), 0, n - 1);
    // Unsigned arithmetic wraps at 32 bits, so the sequence is the same in every run; the first
    // fallback Random(10) of a new desktop gives 8.
    fallbackRandom_ = fallbackRandom_ * 1103515245u + 12345u;
    return std::int32_t((fallbackRandom_ >> 8) % std::uint32_t(n));
}

std::unique_ptr<PopupMenu> SimDesktop::CreatePopupMenu() {
    auto menu = std::make_unique<SimMenu>(*this);
    menus.push_back(menu.get());
    return menu;
}

std::unique_ptr<Dialog> SimDesktop::CreateDialog(const DialogLayout& spec) {
    auto dialog = std::make_unique<SimDialog>(*this, spec);
    dialogs.push_back(dialog.get());
    return dialog;
}

}  // namespace desktop::sim
