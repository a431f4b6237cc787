#include "desktop/x11/x11_main_form.h"

#include <unistd.h>

// FLTK's window maker and its per-window record, for the window made here.
#define FL_INTERNALS
#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

#include <algorithm>
#include <climits>
#include <tuple>

#include "desktop/x11/frame_image.h"
#include "desktop/x11/scaling.h"
#include "desktop/x11/window_visual.h"
#include "desktop/x11/x11_platform.h"
#include "desktop/x11/x11_window_probe.h"
#include "desktop/x11/x11_popup_menu.h"

namespace desktop::x11 {

// The FLTK window behind the form: it hands every event and every repaint
// to the form and paints nothing by itself.
// On a visual with an alpha channel the X window is made here, as FLTK's
// own GL windows make theirs.
class CowWindow : public Fl_Window {
public:
    CowWindow(X11MainForm& form, WindowVisual& visual, int x, int y, int w, int h)
        : Fl_Window(x, y, w, h), form_(form), visual_(visual) {
        end();
        set_override();
        // Keys, Escape included, mean nothing to the window; close requests
        // are handled by the platform.
        callback([](Fl_Widget*, void*) {});
    }
    void show() override {
        if (!shown() && visual_.HasAlpha()) Fl_X::make_xid(this, visual_.Info(), visual_.ColormapOf());
        Fl_Window::show();
    }
    // FLTK draws every window with one graphics context, made for the first
    // window it draws; a 32-bit window must not be that one (the menus and
    // tooltips of the screen's depth could not use it), and the form draws
    // with a context of its own anyway.
    void flush() override {
        if (!visual_.HasAlpha()) return Fl_Window::flush();
        Fl_X* x = Fl_X::i(this);
        if (x && x->region) {
            XDestroyRegion(x->region);
            x->region = nullptr;
        }
        form_.Repaint();
    }
    int handle(int event) override { return form_.HandleEvent(event); }
    void draw() override { form_.Repaint(); }
    // Sets the values FLTK keeps without sending anything to the server.
    void SetGeometryQuietly(int x, int y, int w, int h) { Fl_Widget::resize(x, y, w, h); }

private:
    X11MainForm& form_;
    WindowVisual& visual_;
};

namespace {

constexpr int kCoordMin = SHRT_MIN;
constexpr int kCoordMax = SHRT_MAX;

int ClampCoord(std::int64_t v) { return int(std::clamp<std::int64_t>(v, kCoordMin, kCoordMax)); }
unsigned ClampSize(std::int32_t v) { return unsigned(std::clamp<std::int32_t>(v, 1, USHRT_MAX)); }

// The rectangles of a region as XShape takes them, cut to what X can hold.
std::vector<XRectangle> ShapeRectangles(const Region& region) {
    std::vector<XRectangle> rects;
    rects.reserve(region.rects.size());
    for (const TRect& r : region.rects) {
        const std::int64_t left = std::max<std::int64_t>(r.Left, kCoordMin);
        const std::int64_t top = std::max<std::int64_t>(r.Top, kCoordMin);
        const std::int64_t right = std::min<std::int64_t>(r.Right, kCoordMax);
        const std::int64_t bottom = std::min<std::int64_t>(r.Bottom, kCoordMax);
        if (right <= left || bottom <= top) continue;
        rects.push_back(XRectangle{short(left), short(top),
                                   (unsigned short)std::min<std::int64_t>(right - left, USHRT_MAX),
                                   (unsigned short)std::min<std::int64_t>(bottom - top, USHRT_MAX)});
    }
    return rects;
}

// YXBanded when the rectangles already come in rows from the top, left to
// right, as a frame's shape does: the server then takes them as they are
// instead of sorting them. Unsorted otherwise.
int OrderingOf(const std::vector<XRectangle>& rects) {
    for (std::size_t i = 1; i < rects.size(); ++i) {
        const XRectangle& a = rects[i - 1];
        const XRectangle& b = rects[i];
        const bool sameBand = b.y == a.y && b.height == a.height && b.x >= a.x + a.width;
        const bool bandBelow = b.y >= a.y + a.height;
        if (!sameBand && !bandBelow) return Unsorted;
    }
    return YXBanded;
}

TShiftState ModifierState() {
    TShiftState shift = 0;
    const int state = Fl::event_state();
    if (state & FL_SHIFT) shift |= ssShift;
    if (state & FL_CTRL) shift |= ssCtrl;
    if (state & FL_ALT) shift |= ssAlt;
    if (state & FL_BUTTON1) shift |= ssLeft;
    if (state & FL_BUTTON2) shift |= ssMiddle;
    if (state & FL_BUTTON3) shift |= ssRight;
    return shift;
}

bool ButtonOf(int flButton, TMouseButton& button, TShiftState& bit) {
    switch (flButton) {
        case FL_LEFT_MOUSE:
            button = TMouseButton::mbLeft;
            bit = ssLeft;
            return true;
        case FL_MIDDLE_MOUSE:
            button = TMouseButton::mbMiddle;
            bit = ssMiddle;
            return true;
        case FL_RIGHT_MOUSE:
            button = TMouseButton::mbRight;
            bit = ssRight;
            return true;
        default: return false;  // wheel and extra buttons
    }
}

Atom AtomOf(const char* name) { return XInternAtom(fl_display, name, False); }

}  // namespace

X11MainForm::X11MainForm(X11Platform& platform, std::string caption, std::vector<std::uint32_t> icon)
    : platform_(platform), caption_(std::move(caption)), icon_(std::move(icon)) {
    Fl_Group* saved = Fl_Group::current();
    Fl_Group::current(nullptr);
    visual_ = std::make_unique<WindowVisual>(WindowVisual::ForScreen(fl_display, fl_screen));
    window_ = std::make_unique<CowWindow>(*this, *visual_, Left(), Top(), Width(), Height());
    Fl_Group::current(saved);
    window_->xclass("quorvel");
    window_->label(caption_.c_str());
    frame_ = std::make_unique<FrameImage>(fl_display, visual_->VisualOf(), visual_->Depth());
    Fl::add_check(&X11MainForm::OnLoopCheck, this);
}

X11MainForm::~X11MainForm() {
    Fl::remove_check(&X11MainForm::OnLoopCheck, this);
    if (registered_) platform_.UnregisterWindow(registered_);
    frame_.reset();
    window_.reset();
    visual_.reset();
}

WindowHandle X11MainForm::Handle() const { return window_->shown() ? WindowHandle(fl_xid(window_.get())) : 0; }

void X11MainForm::SetIcon(std::vector<std::uint32_t> icon) {
    icon_ = std::move(icon);
    ApplyIcon();
}

// --- geometry ---------------------------------------------------------------

void X11MainForm::OnLoopCheck(void* self) {
    auto* form = static_cast<X11MainForm*>(self);
    form->ApplyGeometry();
    if (!form->shapeSent_) form->ApplyShape();
}

// The engine's coordinates and sizes, on the screen: moved to the primary
// monitor and multiplied by the scale.
XRectangleOnServer X11MainForm::WantedGeometry() const {
    const ScreenMapping& mapping = platform_.Screen().Mapping();
    return {ClampCoord(mapping.RootX(Left())), ClampCoord(mapping.RootY(Top())),
            ClampSize(mapping.RootLength(Width())), ClampSize(mapping.RootLength(Height()))};
}

bool X11MainForm::GeometryWillChange() const {
    return GeometryPending() && window_->shown() && sentGeometry_ != WantedGeometry();
}

bool X11MainForm::ApplyGeometry() {
    if (!TakeGeometryPending()) return false;
    const XRectangleOnServer wanted = WantedGeometry();
    const auto [x, y, w, h] = wanted;
    window_->SetGeometryQuietly(x, y, int(w), int(h));
    if (!window_->shown()) return false;
    if (sentGeometry_ == wanted) return false;
    const Window xid = fl_xid(window_.get());
    const bool resized = !sentGeometry_ || sentGeometry_->width != w || sentGeometry_->height != h;
    if (resized)
        XMoveResizeWindow(fl_display, xid, x, y, w, h);
    else
        XMoveWindow(fl_display, xid, x, y);
    sentGeometry_ = wanted;
    return resized;
}

// Only the form places its window, and it keeps the geometry FLTK holds for
// it itself: FLTK would answer each of the window's moves by asking the
// server where the window is, two round trips at every step. Where the
// window takes Expose events (it copies its frame), it is exposed by its own
// resize at a step, and the step copies the whole frame right after: the
// copy FLTK would make for that exposure is the same pixels again.
bool X11MainForm::SwallowsEvent(const void* event) const {
    const XEvent& xevent = *static_cast<const XEvent*>(event);
    switch (xevent.type) {
        case ConfigureNotify: return xevent.xconfigure.event == xevent.xconfigure.window;
        case Expose: return PaintedAfter(xevent.xexpose.serial);
        default: return false;
    }
}

// --- showing ----------------------------------------------------------------

void X11MainForm::Show() {
    if (window_->shown()) return;
    // A new X window: nothing of ours is on it yet.
    sentGeometry_.reset();
    shapeSent_ = false;
    shownFrame_ = 0;
    paintedSize_.reset();
    paintSerial_ = 0;
    pointerInside_ = false;
    MarkGeometryPending();
    ApplyGeometry();
    window_->show();
    OnWindowCreated();
}

void X11MainForm::OnWindowCreated() {
    const Window xid = fl_xid(window_.get());
    // Its moves are the window's own doing, so it takes no ConfigureNotify:
    // at a walking step it came back after the step and woke the program a
    // second time. Its end is seen by the window tree. Where the frame is
    // its background, the server paints what is exposed without asking and
    // the window takes no Expose events either.
    XWindowAttributes attributes{};
    const long unwanted = StructureNotifyMask | (PaintsWithBackground() ? ExposureMask : 0);
    if (XGetWindowAttributes(fl_display, xid, &attributes))
        XSelectInput(fl_display, xid, attributes.your_event_mask & ~unwanted);
    if (frame_->Empty() || !PaintsWithBackground()) {
        XSetWindowBackgroundPixmap(fl_display, xid, None);
        CopyFrame(xid);
    } else {
        frame_->UseAsBackgroundOf(xid);
        shownFrame_ = frame_->CurrentId();
        XClearWindow(fl_display, xid);
    }
    SetWindowProperties();
    ApplyIcon();
    ApplyShape();
    window_->default_cursor(FL_CURSOR_HAND);
    window_->cursor(FL_CURSOR_HAND);
    window_->tooltip(hint_.empty() ? nullptr : hint_.c_str());
    registered_ = WindowHandle(xid);
    platform_.RegisterWindow(registered_, this);
    XFlush(fl_display);
}

// On sway (XWayland) a window with an alpha channel and a background showed
// opaque black around the outline after its steps, where one without a
// background stays transparent there (the compositor shows the whole
// window, not its shape). With an alpha channel the frame is therefore
// copied onto the window, and exposures come back as events that copy it
// again.
bool X11MainForm::PaintsWithBackground() const { return !visual_->HasAlpha(); }

void X11MainForm::SetWindowProperties() {
    const Window xid = fl_xid(window_.get());
    XTextProperty name{};
    char* text = caption_.data();
    if (Xutf8TextListToTextProperty(fl_display, &text, 1, XStdICCTextStyle, &name) >= Success) {
        XSetWMName(fl_display, xid, &name);
        XSetWMIconName(fl_display, xid, &name);
        XFree(name.value);
    }
    const Atom utf8 = AtomOf("UTF8_STRING");
    XChangeProperty(fl_display, xid, AtomOf("_NET_WM_NAME"), utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(caption_.data()), int(caption_.size()));
    XClassHint classHint{const_cast<char*>("quorvel"), const_cast<char*>("quorvel")};
    XSetClassHint(fl_display, xid, &classHint);
    Atom deleteWindow = AtomOf("WM_DELETE_WINDOW");
    XSetWMProtocols(fl_display, xid, &deleteWindow, 1);
    const long pid = long(getpid());
    XChangeProperty(fl_display, xid, AtomOf("_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
}

void X11MainForm::ApplyIcon() {
    if (!window_->shown()) return;
    const Window xid = fl_xid(window_.get());
    const Atom iconAtom = AtomOf("_NET_WM_ICON");
    const bool valid = icon_.size() >= 2 && std::uint64_t(icon_[0]) * icon_[1] == icon_.size() - 2 && icon_[0] > 0;
    if (!valid) {
        XDeleteProperty(fl_display, xid, iconAtom);
        return;
    }
    // Format 32 properties are handed to Xlib as longs.
    std::vector<long> data(icon_.begin(), icon_.end());
    XChangeProperty(fl_display, xid, iconAtom, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(data.data()), int(data.size()));
}

void X11MainForm::Hide() {
    if (!window_->shown()) return;
    platform_.RootProbe().SetOwnShape(WindowHandle(fl_xid(window_.get())), nullptr);
    if (registered_) platform_.UnregisterWindow(registered_);
    registered_ = 0;
    window_->hide();
}

bool X11MainForm::Visible() const { return window_->shown() != 0; }

void X11MainForm::Close() {
    if (OnCloseQuery && !OnCloseQuery()) return;
    Hide();
    platform_.MainFormClosed(*this);
}

// A failure before the first frame (the first frame file missing or
// broken) leaves an unshaped window: a plain grey rectangle with no cow in
// it, of no use to anyone. It shows nothing and takes no click until a frame
// comes; it stays mapped, so that close requests and messages still reach
// it.
void X11MainForm::ShowNothingUntilAFrame() {
    if (!window_->shown() || !frame_->Empty() || shape_) return;
    const Window xid = fl_xid(window_.get());
    XShapeCombineRectangles(fl_display, xid, ShapeBounding, 0, 0, nullptr, 0, ShapeSet, YXBanded);
    const Region nothing;
    platform_.RootProbe().SetOwnShape(WindowHandle(xid), &nothing);
    shapeSent_ = true;
    XFlush(fl_display);
}

void X11MainForm::SetHint(const std::string& hint) {
    hint_ = hint;
    window_->tooltip(hint_.empty() ? nullptr : hint_.c_str());
}

// --- shape and drawing ------------------------------------------------------

// The shape goes to the server with the frame drawn next, as that frame's
// stored mask; when no frame comes before the loop waits, the loop sends it.
void X11MainForm::SetShape(const Region* region) {
    const bool same = region ? (shape_ && *shape_ == *region) : !shape_;
    if (same) return;  // a walk shows the same few shapes again and again
    if (region)
        shape_ = *region;
    else
        shape_.reset();
    shapeSent_ = false;
}

void X11MainForm::ApplyShape() {
    shapeSent_ = window_->shown();
    if (!window_->shown()) return;
    const Window xid = fl_xid(window_.get());
    if (!shape_) {
        XShapeCombineMask(fl_display, xid, ShapeBounding, 0, 0, None, ShapeSet);
        XShapeCombineMask(fl_display, xid, ShapeInput, 0, 0, None, ShapeSet);
        platform_.RootProbe().SetOwnShape(WindowHandle(xid), nullptr);
    } else {
        const Region scaled = ScaledRegion(*shape_, platform_.Screen().Scale());
        platform_.RootProbe().SetOwnShape(WindowHandle(xid), &scaled);
        std::vector<XRectangle> rects = ShapeRectangles(scaled);
        XRectangle none{};
        XRectangle* data = rects.empty() ? &none : rects.data();
        XShapeCombineRectangles(fl_display, xid, ShapeBounding, 0, 0, data, int(rects.size()), ShapeSet,
                                OrderingOf(rects));
        CopyBoundingShapeToInput(xid);
    }
    // No flush of its own: the frame drawn next flushes, and so does the
    // loop before it waits.
}

// The X server sends the pointer on wherever the bounding shape leaves no
// window, with or without an input shape, and setting one at every step
// was a third of the server's work for the shape. Where a compositor shows
// the window (XWayland above all, whose desktop may take where the window
// wants the pointer from the input shape) the input shape follows the
// bounding one, copied on the server.
void X11MainForm::CopyBoundingShapeToInput(unsigned long xid) {
    if (PaintsWithBackground()) return;  // no compositor draws the window
    XShapeCombineShape(fl_display, Window(xid), ShapeInput, 0, 0, Window(xid), ShapeBounding, ShapeSet);
}

// A step sends only what changed: the window's background when the frame
// is another, its place and size, its shape as the frame's stored mask, and
// a repaint from the background (or, with an alpha channel, a copy of the
// stored frame).
void X11MainForm::Draw(const Bitmap& frame) {
    const int scale = platform_.Screen().Scale();
    // Unscaled, the frame and shape are taken as they are, not copied.
    const std::optional<Region> scaledShape =
        shape_ && scale > 1 ? std::optional<Region>(ScaledRegion(*shape_, scale)) : std::nullopt;
    const Region* shape = scaledShape ? &*scaledShape : shape_ ? &*shape_ : nullptr;
    if (scale > 1)
        frame_->Set(ScaledBitmap(frame, scale), shape);
    else
        frame_->Set(frame, shape);
    if (!window_->shown() || frame_->Empty()) {
        ApplyGeometry();
        return;
    }
    const Window xid = fl_xid(window_.get());
    // A walking step moves the window and gives it a new shape. Each of the
    // two makes the server work out again what every window shows and
    // repaint what was uncovered behind the cow, the desktop's background
    // through a clip cut by every other shaped window: with eight cows,
    // most of its work for a step. An empty shape first makes the move
    // free, since the window shows nothing while it moves, and leaves one
    // repaint of the desktop instead of two.
    // Not while the pointer is over the window: hidden, it would leave and
    // enter it again at every step, which woke the program once more per
    // step and restarted the tooltip's delay, so that the hint never showed
    // on a walking cow.
    const bool hidden = PaintsWithBackground() && !shapeSent_ && GeometryWillChange() && !pointerInside_;
    if (hidden) XShapeCombineRectangles(fl_display, xid, ShapeBounding, 0, 0, nullptr, 0, ShapeSet, YXBanded);
    // The new background before the move, resize and reshape: what they
    // expose is painted with the new frame at once.
    const bool newFrame = frame_->CurrentId() != shownFrame_;
    if (newFrame && PaintsWithBackground()) frame_->UseAsBackgroundOf(xid);
    shownFrame_ = frame_->CurrentId();
    // A resize exposes the whole window (its bit gravity forgets the
    // pixels), and so does the shape given back to a hidden window: the
    // server paints it from the background.
    const bool repaintedByServer = (ApplyGeometry() || hidden) && PaintsWithBackground();
    if (!shapeSent_) {
        // The stored mask is shape_ itself: the frame was set with it.
        XShapeCombineMask(fl_display, xid, ShapeBounding, 0, 0, frame_->CurrentMask(), ShapeSet);
        CopyBoundingShapeToInput(xid);
        platform_.RootProbe().SetOwnShape(WindowHandle(xid), shape);
        shapeSent_ = true;
    }
    // The size FLTK keeps is the one the server was given last.
    const std::pair size(window_->w(), window_->h());
    if (!newFrame && paintedSize_ == size) return;  // the window still shows it
    if (!PaintsWithBackground())
        CopyFrame(xid);
    else if (!repaintedByServer)
        XClearWindow(fl_display, xid);
    paintedSize_ = size;
    // No flush here: the loop flushes once before it waits, and each flush
    // costs the program system calls of its own.
}

void X11MainForm::Repaint() {
    if (!window_->shown() || frame_->Empty()) return;
    if (PaintsWithBackground())
        XClearWindow(fl_display, fl_xid(window_.get()));
    else
        CopyFrame(fl_xid(window_.get()));
}

void X11MainForm::CopyFrame(unsigned long xid) {
    if (frame_->Empty()) return;
    paintSerial_ = NextRequest(fl_display);
    frame_->PaintOn(Window(xid));
}

// --- mouse ------------------------------------------------------------------

int X11MainForm::HandleEvent(int event) {
    switch (event) {
        case FL_ENTER:
        case FL_LEAVE: pointerInside_ = event == FL_ENTER; return 1;
        case FL_PUSH: OnPress(); return 1;
        case FL_RELEASE: OnRelease(); return 1;
        case FL_MOVE:
        case FL_DRAG: OnMotion(); return 1;
        default: return 0;  // keys, focus and close requests mean nothing here
    }
}

void X11MainForm::OnPress() {
    swallowLeftRelease_ = false;
    TMouseButton button;
    TShiftState bit;
    if (!ButtonOf(Fl::event_button(), button, bit)) return;
    TShiftState shift = ModifierState() | bit;
    // Every second press of a quick series is a double click.
    if (Fl::event_clicks() % 2 == 1) shift |= ssDouble;
    const int x = EngineX(), y = EngineY();
    pressedAt_ = std::pair{Fl::event_x_root(), Fl::event_y_root()};
    if (target_) platform_.Guarded([&] { target_->MouseDown(button, shift, x, y); });
    pressedAt_.reset();
}

void X11MainForm::OnRelease() {
    TMouseButton button;
    TShiftState bit;
    if (!ButtonOf(Fl::event_button(), button, bit)) return;
    if (dragging_ && button == TMouseButton::mbLeft) {
        FollowPointer(Fl::event_x_root(), Fl::event_y_root());
        dragging_ = false;
        return;
    }
    if (swallowLeftRelease_ && button == TMouseButton::mbLeft) {
        swallowLeftRelease_ = false;
        return;
    }
    const TShiftState shift = ModifierState() & ~bit;
    const int x = EngineX(), y = EngineY();
    if (target_) platform_.Guarded([&] { target_->MouseUp(button, shift, x, y); });
    if (button == TMouseButton::mbRight) {
        if (menu_) menu_->Popup();
    }
}

void X11MainForm::OnMotion() {
    if (dragging_) {
        FollowPointer(Fl::event_x_root(), Fl::event_y_root());
        return;
    }
    const TShiftState shift = ModifierState();
    const int x = EngineX(), y = EngineY();
    if (target_) platform_.Guarded([&] { target_->MouseMove(shift, x, y); });
}

// --- drag -------------------------------------------------------------------

void X11MainForm::FollowPointer(int rootX, int rootY) {
    const ScreenMapping& mapping = platform_.Screen().Mapping();
    SetLeft(dragStartLeft_ + mapping.EngineLength(rootX - dragStartPointerX_));
    SetTop(dragStartTop_ + mapping.EngineLength(rootY - dragStartPointerY_));
}

// The pointer's position in the form, in the engine's pixels.
int X11MainForm::EngineX() const { return platform_.Screen().Mapping().EngineLength(Fl::event_x()); }
int X11MainForm::EngineY() const { return platform_.Screen().Mapping().EngineLength(Fl::event_y()); }

// Escape during a drag: the window goes back where it was and the drag
// ends; the button's release that follows is no click of the form.
int X11MainForm::OnDragKey(void* event, void* self) {
    auto* form = static_cast<X11MainForm*>(self);
    XEvent* xevent = static_cast<XEvent*>(event);
    if (!form->dragging_ || xevent->type != KeyPress) return 0;
    if (XLookupKeysym(&xevent->xkey, 0) != XK_Escape) return 1;  // no other key means anything here
    form->SetLeft(form->dragStartLeft_);
    form->SetTop(form->dragStartTop_);
    form->dragging_ = false;
    form->swallowLeftRelease_ = true;
    return 1;
}

void X11MainForm::DragMove() {
    if (!window_->shown() || dragging_) return;
    ApplyGeometry();
    const Window xid = fl_xid(window_.get());
    Window root = 0, child = 0;
    int rootX = 0, rootY = 0, winX = 0, winY = 0;
    unsigned mask = 0;
    XQueryPointer(fl_display, xid, &root, &child, &rootX, &rootY, &winX, &winY, &mask);
    if (!(mask & Button1Mask)) return;  // the button is already up: nothing to drag

    // The motion since the press waits in the queue and moves the window
    // when it is handled below.
    if (pressedAt_) std::tie(rootX, rootY) = *pressedAt_;
    dragStartPointerX_ = rootX;
    dragStartPointerY_ = rootY;
    dragStartLeft_ = Left();
    dragStartTop_ = Top();
    XGrabPointer(fl_display, xid, False, ButtonReleaseMask | PointerMotionMask, GrabModeAsync, GrabModeAsync, None,
                 None, CurrentTime);
    // Escape cancels the drag, as it does the system's move loop: the
    // keyboard comes to this window while the drag lasts.
    XGrabKeyboard(fl_display, xid, False, GrabModeAsync, GrabModeAsync, CurrentTime);
    Fl::add_system_handler(&X11MainForm::OnDragKey, this);
    dragging_ = true;
    while (dragging_ && window_->shown() && !platform_.QuitRequested()) {
        Fl::wait(0.05);
        if (!dragging_ || !window_->shown()) break;
        if (XPending(fl_display) != 0) continue;
        // A release that never reaches us (a grab taken by someone else) must
        // not leave the window stuck to the pointer.
        XQueryPointer(fl_display, xid, &root, &child, &rootX, &rootY, &winX, &winY, &mask);
        if (!(mask & Button1Mask)) {
            FollowPointer(rootX, rootY);
            swallowLeftRelease_ = true;
            break;
        }
    }
    dragging_ = false;
    Fl::remove_system_handler(&X11MainForm::OnDragKey);
    XUngrabKeyboard(fl_display, CurrentTime);
    XUngrabPointer(fl_display, CurrentTime);
    ApplyGeometry();
    XFlush(fl_display);
}

}  // namespace desktop::x11
