// An in-memory desktop with a manual clock, for driving the engine and the
// host in tests. It holds windows with rectangles, titles, styles and
// visibility in a stacking order, and records what the program does to it:
// moves, sizes, shapes, drawings, posted messages, sounds and errors.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop/application.h"
#include "desktop/desktop.h"
#include "desktop/dialog.h"
#include "desktop/host_desktop.h"
#include "desktop/main_form.h"
#include "desktop/random.h"
#include "desktop/resources.h"
#include "desktop/sound.h"
#include "desktop/window_probe.h"

namespace desktop::sim {

class SimDesktop;

// A window of another program.
struct SimWindow {
    TRect rect;
    std::string title;
    std::uint32_t style = 0;
    bool visible = true;
    WindowHandle parent = kNoWindow;
    std::optional<Region> shape;  // in the window's own pixels; none: whole rectangle
};

// One thing done to a form, in order.
struct FormCall {
    enum Kind { SetLeft, SetTop, SetWidth, SetHeight, SetShape, Draw, DragMove };
    Kind kind;
    std::int32_t value = 0;  // the new coordinate or size
};

class SimForm : public MainForm {
public:
    SimForm(SimDesktop& desktop, WindowHandle handle, std::string caption);
    ~SimForm() override;

    std::int32_t Left() const override { return left_; }
    std::int32_t Top() const override { return top_; }
    std::int32_t Width() const override { return width_; }
    std::int32_t Height() const override { return height_; }
    void SetLeft(std::int32_t v) override {
        left_ = v;
        calls.push_back({FormCall::SetLeft, v});
    }
    void SetTop(std::int32_t v) override {
        top_ = v;
        calls.push_back({FormCall::SetTop, v});
    }
    void SetWidth(std::int32_t v) override {
        width_ = v;
        calls.push_back({FormCall::SetWidth, v});
    }
    void SetHeight(std::int32_t v) override {
        height_ = v;
        calls.push_back({FormCall::SetHeight, v});
    }
    std::string Caption() const override { return caption_; }
    WindowHandle Handle() const override { return handle_; }
    void SetBorderless() override { borderless = true; }
    void SetShape(const Region* region) override;
    void Draw(const Bitmap& frame) override;
    void DragMove() override;

    void SetHint(const std::string& hint) override { hint_ = hint; }
    std::string Hint() const override { return hint_; }
    void SetPopupMenu(PopupMenu* menu) override { popupMenu = menu; }
    void SetMouseTarget(MouseTarget* target) override { mouseTarget = target; }
    void Show() override { visible_ = true; }
    void Hide() override { visible_ = false; }
    bool Visible() const override { return visible_; }
    void Close() override;

    // The rectangle on the screen.
    TRect Rect() const { return {left_, top_, Far(left_, width_), Far(top_, height_)}; }
    // Sets the geometry without recording a call (as the form's stored bounds are applied).
    void Place(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height);

    // Where DragMove leaves the window: the user's drop point for its
    // top-left corner. Unset: the window stays.
    std::optional<TPoint> dropAt;
    // Runs inside DragMove, as the nested loop would (e.g. to fire ticks).
    std::function<void()> duringDrag;

    std::vector<FormCall> calls;
    std::optional<Region> shape;  // none: no shape set, the whole rectangle
    Bitmap drawn;                 // the last bitmap drawn
    int drawCount = 0;
    std::function<void()> onDraw;  // runs after every drawing, to see the order of events
    bool borderless = false;
    bool closed = false;
    PopupMenu* popupMenu = nullptr;
    MouseTarget* mouseTarget = nullptr;

private:
    // One past the far edge, stopping at the end of the range.
    static std::int32_t Far(std::int32_t start, std::int32_t size) {
        const std::int64_t far = std::int64_t(start) + size;
        return far > INT32_MAX ? INT32_MAX : std::int32_t(far);
    }

    SimDesktop& desktop_;
    WindowHandle handle_;
    std::string caption_;
    std::string hint_;
    std::int32_t left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    bool visible_ = true;
};

class SimTimer;

struct PostedMessage {
    TMsg msg;
    bool delivered = false;
    bool handled = false;
};

struct PlayedSound {
    bool fromMemory = false;
    std::vector<std::uint8_t> wave;  // from memory
    std::string fileName;            // from a file
};

class SimMenu : public PopupMenu {
public:
    explicit SimMenu(SimDesktop& desktop) : desktop_(desktop) {}
    ~SimMenu() override;
    void AddItem(const std::string& caption, std::function<void()> onClick) override {
        items.push_back({caption, std::move(onClick)});
    }
    // Counts the call and chooses choiceOnPopup, when set, as a user would.
    void Popup() override;
    // Chooses the item with that caption; false when there is none.
    bool Choose(const std::string& caption);
    int popups = 0;
    std::string choiceOnPopup;  // empty: the menu is dismissed
    struct Item {
        std::string caption;
        std::function<void()> onClick;
    };
    std::vector<Item> items;

private:
    SimDesktop& desktop_;
};

class SimDialog : public Dialog {
public:
    SimDialog(SimDesktop& desktop, DialogLayout dialogSpec) : desktop_(desktop), spec(std::move(dialogSpec)) {}
    ~SimDialog() override;
    void AddLabel(const LabelLayout& label) override { labels.push_back(label); }
    void AddImage(const ImageLayout& image) override { images.push_back(image); }
    void AddButton(const ButtonLayout& button) override { buttons.push_back(button); }
    void ShowModal() override;
    void Close() override { open = false; }

    // A label or button by caption; nullptr when there is none.
    const LabelLayout* FindLabel(const std::string& caption) const;
    const ButtonLayout* FindButton(const std::string& caption) const;

    SimDesktop& desktop_;
    DialogLayout spec;
    std::vector<LabelLayout> labels;
    std::vector<ImageLayout> images;
    std::vector<ButtonLayout> buttons;
    bool open = false;
    int shownCount = 0;
};

class SimResources : public Resources {
public:
    std::optional<std::span<const std::uint8_t>> FindBitmap(std::int32_t id) const override;
    std::optional<std::span<const std::uint8_t>> FindRcData(const std::string& name) const override;
    std::map<std::int32_t, std::vector<std::uint8_t>> bitmaps;
    std::map<std::string, std::vector<std::uint8_t>> rcdata;
};

class SimDesktop : public Application,
                   public WindowProbe,
                   public SoundPlayer,
                   public RandomSource,
                   public HostDesktop,
                   public Shell {
public:
    SimDesktop(std::int32_t screenWidth = 1024, std::int32_t screenHeight = 768);
    ~SimDesktop() override;

    // The engine's view of this desktop, with the given resources.
    Desktop View(const Resources& resources) { return {*this, *this, *this, resources, *this}; }

    // Windows of other programs; the newest is on top.
    WindowHandle AddWindow(SimWindow window);
    SimWindow& Window(WindowHandle handle) { return windows_.at(handle); }
    void RemoveWindow(WindowHandle handle);
    void Raise(WindowHandle handle);
    // A form of this program; on top of everything when made.
    std::unique_ptr<SimForm> CreateForm(const std::string& caption);

    // The clock. Advance runs, in time order, the posted messages and the
    // ticks that fall due, as the application loop would.
    std::int64_t Now() const { return now_; }
    void Advance(std::int64_t ms);
    // Delivers every queued message through the hook.
    void PumpMessages();

    // Application
    void SetOnMessage(MessageHook hook) override { hook_ = std::move(hook); }
    bool HasOnMessage() const override { return bool(hook_); }
    void PostMessage(WindowHandle target, std::uint32_t message, std::intptr_t wParam,
                     std::intptr_t lParam) override;
    std::unique_ptr<Timer> CreateTimer(std::function<void()> onTimer) override;
    void ShowException(const std::string& message) override { errors.push_back(message); }

    // WindowProbe
    void BeginProbes() override { ++probeGroups; }
    WindowHandle WindowFromPoint(TPoint point) override;
    WindowHandle GetParent(WindowHandle window) override;
    bool GetWindowRect(WindowHandle window, TRect& rect) override;
    std::string GetWindowText(WindowHandle window) override;
    std::uint32_t GetWindowStyle(WindowHandle window) override;
    bool IsWindowVisible(WindowHandle window) override;
    std::int32_t ScreenWidth() override { return screenWidth; }
    std::int32_t ScreenHeight() override { return screenHeight; }

    // SoundPlayer
    void PlayMemory(std::span<const std::uint8_t> wave) override;
    void PlayFile(const std::string& path) override;

    // RandomSource: injected draws first, then a fixed sequence.
    void Randomize() override { ++randomizeCount; }
    std::int32_t Random(std::int32_t n) override;

    // HostDesktop
    std::unique_ptr<PopupMenu> CreatePopupMenu() override;
    std::unique_ptr<Dialog> CreateDialog(const DialogLayout& spec) override;
    Shell& GetShell() override { return *this; }
    // Shell
    void Open(const std::string& address) override { opened.push_back(address); }

    std::int32_t screenWidth;
    std::int32_t screenHeight;

    std::deque<std::int32_t> draws;  // injected results of Random, in order
    // Answers Random(n) once the injected draws are used up; unset: a fixed
    // pseudo-random sequence.
    std::function<std::int32_t(std::int32_t n)> drawFor;
    std::vector<std::int32_t> drawRanges;  // the n of every Random call
    int randomizeCount = 0;
    int probeGroups = 0;

    std::vector<PostedMessage> posted;  // every message posted, in order
    std::vector<PlayedSound> sounds;
    std::function<void()> onSound;    // runs after every sound started
    std::vector<std::string> errors;  // messages shown by the default handling
    std::vector<std::string> opened;  // addresses handed to the shell
    std::vector<SimMenu*> menus;
    std::vector<SimDialog*> dialogs;
    // Runs when a dialog is shown modally, as the user would act in it.
    std::function<void(SimDialog&)> onModal;

private:
    friend class SimForm;
    friend class SimTimer;
    friend class SimDialog;
    friend class SimMenu;

    bool FormContains(const SimForm& form, TPoint point) const;
    void Unregister(SimTimer* timer);
    void Unregister(SimForm* form);
    void Unregister(SimMenu* menu);
    void Unregister(SimDialog* dialog);
    SimTimer* NextDueTimer(std::int64_t until) const;

    MessageHook hook_;
    std::deque<std::size_t> queue_;     // indexes into posted
    std::vector<WindowHandle> zorder_;  // top first
    std::map<WindowHandle, SimWindow> windows_;
    std::map<WindowHandle, SimForm*> forms_;
    std::vector<SimTimer*> timers_;
    WindowHandle nextHandle_ = 0x100;
    std::int64_t now_ = 0;
    std::uint32_t fallbackRandom_ = 12345;
};

class SimTimer : public Timer {
public:
    SimTimer(SimDesktop& desktop, std::function<void()> onTimer);
    ~SimTimer() override;
    void SetInterval(std::int32_t ms) override;
    std::int32_t Interval() const override { return interval_; }
    void SetEnabled(bool enabled) override;
    bool Enabled() const override { return enabled_; }

    // When the next tick falls due; none while disabled or at interval 0.
    std::optional<std::int64_t> Due() const;
    void Fire();
    int restarts = 0;  // how often the countdown started anew

private:
    void Restart();
    SimDesktop& desktop_;
    std::function<void()> onTimer_;
    std::int32_t interval_ = 100;
    bool enabled_ = true;
    std::int64_t start_ = 0;
};

}  // namespace desktop::sim
