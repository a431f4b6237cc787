/*
 * Builds one FLTK window with a text box and an OK button and reuses it for each message: Show
 * replaces the text and raises the window, and OK only hides it, so it can be shown again.
 */
#include "desktop/x11/fltk_error_window.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Window.H>

#include "desktop/x11/fltk_text.h"

namespace desktop::x11 {

namespace {
constexpr int kWidth = 380;
constexpr int kHeight = 130;
}  // namespace

FltkErrorWindow::FltkErrorWindow() {
    Fl_Group* saved = Fl_Group::current();
    // A new FLTK widget joins the current group; clearing it keeps this window from becoming a
    // child of one still being built.
    Fl_Group::current(nullptr);
    // Not the cow's own caption: a cow takes a window titled "Quorvel" for
    // another cow.
    window_ = std::make_unique<Fl_Window>(kWidth, kHeight, "Quorvel - errore");
    text_ = new Fl_Box(12, 12, kWidth - 24, kHeight - 56);
    text_->align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT | FL_ALIGN_TOP | FL_ALIGN_WRAP | FL_ALIGN_CLIP);
    auto* ok = new Fl_Button((kWidth - 75) / 2, kHeight - 37, 75, 25, "OK");
    ok->callback(&FltkErrorWindow::OnOk, this);
    window_->end();
    window_->xclass("quorvel");
    window_->set_non_modal();
    Fl_Group::current(saved);
}

FltkErrorWindow::~FltkErrorWindow() = default;

void FltkErrorWindow::Show(const std::string& message) {
    message_ = message;
    labelText_ = FltkLabelText(message);
    // label() keeps the pointer without copying, so the text must live in a member.
    text_->label(labelText_.c_str());
    window_->redraw();
    window_->show();
}

bool FltkErrorWindow::Shown() const { return window_->shown(); }

void FltkErrorWindow::OnOk(Fl_Widget*, void* self) { static_cast<FltkErrorWindow*>(self)->window_->hide(); }

}  // namespace desktop::x11
