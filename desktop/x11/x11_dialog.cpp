#include "desktop/x11/x11_dialog.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/fl_draw.H>
#include <FL/x.H>
#include <X11/Xatom.h>

#include <algorithm>
#include <cstdio>
#include <cctype>

#include "desktop/x11/dialog_fonts.h"
#include "desktop/x11/fltk_text.h"
#include "desktop/x11/x11_error_trap.h"
#include "desktop/x11/x11_platform.h"

namespace desktop::x11 {

namespace {

Fl_Color ToFlColor(TColor color) {
    const TColor rgb = ColorToRGB(color);
    return fl_rgb_color(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

Fl_Font ToFlFont(const FontLayout& font) { return Fl_Font(DialogFace(font)); }

bool Wraps(const Fl_Widget& widget) { return (widget.align() & FL_ALIGN_WRAP) != 0; }

// A negative height is the character height in pixels; a positive one is
// the cell height, which FLTK's sizes come close to.
Fl_Fontsize ToFlSize(const FontLayout& font) {
    const std::int32_t pixels = font.height < 0 ? -font.height : font.height;
    return Fl_Fontsize(std::clamp(pixels, 1, 200));
}

// A label: text in its own font, optionally underlined, optionally a link.
class DialogLabel : public Fl_Box {
public:
    DialogLabel(X11Platform& platform, const LabelLayout& spec, int x, int y, int w, int h)
        : Fl_Box(x, y, w, h),
          platform_(platform),
          onClick_(spec.onClick),
          underline_(spec.font.underline),
          handCursor_(spec.handCursor) {}

    // Draws the text itself: FLTK's own label drawing insets left-aligned
    // text by a few pixels and reads "@" as the start of a symbol.
    void draw() override {
        if (!label()) return;
        fl_font(labelfont(), labelsize());
        fl_color(labelcolor());
        fl_push_clip(x(), y(), w(), h());
        fl_draw(label(), x(), y(), w(), h(), align(), nullptr, 0);
        if (underline_) DrawUnderline();
        fl_pop_clip();
    }

    int handle(int event) override {
        switch (event) {
            case FL_ENTER:
                if (handCursor_ && window()) window()->cursor(FL_CURSOR_HAND);
                return 1;
            case FL_LEAVE:
                if (handCursor_ && window()) window()->cursor(FL_CURSOR_DEFAULT);
                return 1;
            case FL_MOVE: return 1;
            case FL_PUSH: return onClick_ ? 1 : 0;
            case FL_RELEASE:
                if (onClick_ && Fl::event_inside(this)) {
                    std::function<void()> onClick = onClick_;
                    platform_.Guarded(onClick);
                }
                return 1;
            default: return Fl_Box::handle(event);
        }
    }

private:
    // Underlines a label that fits on one line (the links).
    void DrawUnderline() {
        int textWidth = 0, textHeight = 0;
        fl_measure(label(), textWidth, textHeight, 0);
        textWidth = std::min(textWidth, w());
        const int left = (align() & FL_ALIGN_LEFT) ? x() : x() + (w() - textWidth) / 2;
        const int baseline = y() + fl_height() - fl_descent() + 1;
        fl_line(left, baseline, left + textWidth - 1, baseline);
    }

    X11Platform& platform_;
    std::function<void()> onClick_;
    bool underline_;
    bool handCursor_;
};

}  // namespace

// A push button; the first button of the dialog holds the focus and Enter
// presses it.
class DialogButton : public Fl_Button {
public:
    DialogButton(X11Platform& platform, const ButtonLayout& spec)
        : Fl_Button(spec.left, spec.top, spec.width, spec.height), platform_(platform), onClick_(spec.onClick) {
        callback(&DialogButton::OnPress, this);
    }
    bool isDefault = false;

    int handle(int event) override {
        const bool enter = Fl::event_key() == FL_Enter || Fl::event_key() == FL_KP_Enter;
        if ((event == FL_KEYBOARD && enter && Fl::focus() == this) ||
            (event == FL_SHORTCUT && enter && isDefault)) {
            do_callback();
            return 1;
        }
        return Fl_Button::handle(event);
    }

private:
    static void OnPress(Fl_Widget*, void* self) {
        auto* button = static_cast<DialogButton*>(self);
        std::function<void()> onClick = button->onClick_;
        if (onClick) button->platform_.Guarded(onClick);
    }
    X11Platform& platform_;
    std::function<void()> onClick_;
};

X11Dialog::X11Dialog(X11Platform& platform, const DialogLayout& spec) : platform_(platform), spec_(spec) {
    Fl_Group* saved = Fl_Group::current();
    Fl_Group::current(nullptr);
    texts_.push_back(spec.caption);
    window_ = std::make_unique<Fl_Double_Window>(std::max(1, spec.clientWidth), std::max(1, spec.clientHeight),
                                                 texts_.back().c_str());
    window_->end();
    Fl_Group::current(saved);
    window_->color(ToFlColor(spec.color));
    window_->xclass("quorvel");
    window_->callback(&X11Dialog::OnWindowCallback, this);
}

X11Dialog::~X11Dialog() {
    if (window_->shown()) platform_.UnregisterWindow(XWindow());
    window_.reset();  // the widgets go with their window, before their images
}

void X11Dialog::AddLabel(const LabelLayout& spec) {
    texts_.push_back(spec.caption);
    const char* text = texts_.back().c_str();
    const Fl_Font font = ToFlFont(spec.font);
    const Fl_Fontsize size = ToFlSize(spec.font);
    int w = spec.width, h = spec.height;
    if (w <= 0 || h <= 0) {  // sized to its text
        fl_font(font, size);
        int tw = 0, th = 0;
        fl_measure(text, tw, th, 0);
        if (w <= 0) w = tw;
        if (h <= 0) h = th;
    }
    auto* label = new DialogLabel(platform_, spec, spec.left, spec.top, w, h);
    label->box(FL_NO_BOX);
    label->label(text);
    label->labelfont(font);
    label->labelsize(size);
    label->labelcolor(ToFlColor(spec.font.color));
    Fl_Align align = FL_ALIGN_INSIDE | FL_ALIGN_TOP | FL_ALIGN_CLIP;
    if (!spec.centred) align |= FL_ALIGN_LEFT;
    if (spec.wordWrap) align |= FL_ALIGN_WRAP;
    label->align(align);
    if (!spec.hint.empty()) {
        texts_.push_back(spec.hint);
        label->tooltip(texts_.back().c_str());
    }
    window_->add(label);
    labels_.push_back(label);
}

void X11Dialog::AddImage(const ImageLayout& spec) {
    const Bitmap& picture = spec.picture;
    if (picture.Empty()) return;
    // A transparent picture leaves out every pixel of its bottom-left
    // pixel's colour: they get alpha 0 and show the dialog behind.
    const int depth = spec.transparent ? 4 : 3;
    const TColor clear = picture.Pixel(0, picture.Height() - 1);
    std::vector<unsigned char>& rgb = imagePixels_.emplace_back();
    rgb.reserve(std::size_t(picture.Width()) * std::size_t(picture.Height()) * std::size_t(depth));
    for (TColor c : picture.Pixels()) {
        rgb.push_back(GetRValue(c));
        rgb.push_back(GetGValue(c));
        rgb.push_back(GetBValue(c));
        if (spec.transparent) rgb.push_back(c == clear ? 0 : 255);
    }
    images_.push_back(std::make_unique<Fl_RGB_Image>(rgb.data(), picture.Width(), picture.Height(), depth));
    auto* box = new Fl_Box(spec.left, spec.top, picture.Width(), picture.Height());
    box->box(FL_NO_BOX);
    box->image(images_.back().get());
    window_->add(box);
}

void X11Dialog::AddButton(const ButtonLayout& spec) {
    auto* button = new DialogButton(platform_, spec);
    texts_.push_back(FltkLabelText(spec.caption));
    button->label(texts_.back().c_str());
    button->labelfont(ToFlFont(spec_.font));
    button->labelsize(ToFlSize(spec_.font));
    if (!firstButton_) {
        firstButton_ = button;
        button->isDefault = true;
    }
    window_->add(button);
}

void X11Dialog::ShowModal() {
    closed_ = false;
    const TPoint centred = platform_.CentredOnPrimaryMonitor(window_->w(), window_->h());
    window_->position(centred.X, centred.Y);
    window_->set_modal();
    window_->size_range(window_->w(), window_->h(), window_->w(), window_->h());  // not resizable
    // FLTK maps the window inside show(); a window manager reads the
    // window's type and hints when it gets the map request and does not
    // look again. Holding the server until they are set makes the manager
    // read them after they are there.
    XGrabServer(fl_display);
    window_->show();
    AnnounceAsDialog();
    XUngrabServer(fl_display);
    XFlush(fl_display);
    window_->wait_for_expose();
    const WindowHandle xid = XWindow();
    CentreFrameOnScreen();
    TakeKeyboardFocus();
    platform_.RegisterWindow(xid, nullptr);
    if (firstButton_) firstButton_->take_focus();
    while (!closed_ && window_->shown() && !platform_.QuitRequested()) Fl::wait(1e20);
    platform_.UnregisterWindow(xid);
    window_->hide();
}

// The box asked for its own window to be centred (FLTK asks for static
// gravity: the window itself goes where it asks), so a window manager's
// caption bar would stick out above the centre. Once the frame is known, the
// box moves so that the whole frame is centred.
void X11Dialog::CentreFrameOnScreen() {
    if (!window_->shown()) return;
    const Window xid = fl_xid(window_.get());
    XErrorTrap trap(fl_display);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom extentsAtom = XInternAtom(fl_display, "_NET_FRAME_EXTENTS", False);
    if (XGetWindowProperty(fl_display, xid, extentsAtom, 0, 4, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) != Success)
        return;
    if (data && format == 32 && count == 4) {
        const long* extents = reinterpret_cast<const long*>(data);  // left, right, top, bottom
        const long frameWidth = window_->w() + extents[0] + extents[1];
        const long frameHeight = window_->h() + extents[2] + extents[3];
        const TPoint centred =
            platform_.CentredOnPrimaryMonitor(std::int32_t(frameWidth), std::int32_t(frameHeight));
        XMoveWindow(fl_display, xid, int(centred.X + extents[0]), int(centred.Y + extents[2]));
        XFlush(fl_display);
    }
    if (data) XFree(data);
}

// Tells a window manager what the box is: a dialog with a close box but
// neither minimise nor maximise, kept above the other windows while it is
// open (FLTK has already marked it modal and of fixed size).
void X11Dialog::AnnounceAsDialog() {
    if (!window_->shown()) return;
    Display* display = fl_display;
    const Window xid = fl_xid(window_.get());
    XErrorTrap trap(display);
    auto atom = [display](const char* name) { return XInternAtom(display, name, False); };

    const Atom dialogType = atom("_NET_WM_WINDOW_TYPE_DIALOG");
    XChangeProperty(display, xid, atom("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&dialogType), 1);

    // Motif hints: flags, functions, decorations, input mode, status.
    constexpr long kHintsFunctions = 1, kHintsDecorations = 2;
    constexpr long kFunctionMove = 4, kFunctionClose = 32;
    constexpr long kDecorBorder = 2, kDecorTitle = 8, kDecorMenu = 16;
    const long motif[5] = {kHintsFunctions | kHintsDecorations, kFunctionMove | kFunctionClose,
                           kDecorBorder | kDecorTitle | kDecorMenu, 0, 0};
    const Atom motifAtom = atom("_MOTIF_WM_HINTS");
    XChangeProperty(display, xid, motifAtom, motifAtom, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(motif), 5);

    const Atom stateAtom = atom("_NET_WM_STATE");
    const Atom above = atom("_NET_WM_STATE_ABOVE");
    XChangeProperty(display, xid, stateAtom, XA_ATOM, 32, PropModeAppend,
                    reinterpret_cast<const unsigned char*>(&above), 1);
}

std::vector<LabelFit> X11Dialog::MeasureLabels() const {
    std::vector<LabelFit> fits;
    for (const Fl_Widget* label : labels_) {
        fl_font(label->labelfont(), label->labelsize());
        int width = Wraps(*label) ? label->w() : 0;
        int height = 0;
        fl_measure(label->label(), width, height, 0);
        fits.push_back({label->label(), width, height, label->x(), label->y(), label->w(), label->h()});
    }
    return fits;
}

void X11Dialog::TakeKeyboardFocus() {
    // Without a window manager nobody gives the new box the keyboard, and the
    // main window is hidden by then: Enter must still reach the button.
    if (!window_->shown()) return;
    XErrorTrap trap(fl_display);
    XSetInputFocus(fl_display, fl_xid(window_.get()), RevertToParent, CurrentTime);
}

void X11Dialog::Close() { closed_ = true; }

unsigned long X11Dialog::XWindow() const { return window_->shown() ? fl_xid(window_.get()) : 0; }

void X11Dialog::OnWindowCallback(Fl_Widget*, void* self) {
    // The close box and Escape both end the dialog, without its buttons'
    // handlers: Escape is the answer of a dialog that has no Cancel.
    static_cast<X11Dialog*>(self)->Close();
}

}  // namespace desktop::x11
