// A fixed-size dialog box on FLTK: labels, an image and buttons, shown
// modally and centred on the screen, decorated by the window manager.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "desktop/dialog.h"

class Fl_Window;
class Fl_Widget;
class Fl_RGB_Image;

namespace desktop::x11 {

class X11Platform;
class DialogButton;

class X11Dialog : public Dialog {
public:
    X11Dialog(X11Platform& platform, const DialogLayout& spec);
    ~X11Dialog() override;
    X11Dialog(const X11Dialog&) = delete;
    X11Dialog& operator=(const X11Dialog&) = delete;

    void AddLabel(const LabelLayout& label) override;
    void AddImage(const ImageLayout& image) override;
    void AddButton(const ButtonLayout& button) override;
    void ShowModal() override;
    void Close() override;

    // The X window while the dialog is shown, else 0.
    unsigned long XWindow() const;

private:
    static void OnWindowCallback(Fl_Widget*, void* self);
    void CentreFrameOnScreen();
    void TakeKeyboardFocus();

    X11Platform& platform_;
    DialogLayout spec_;
    std::unique_ptr<Fl_Window> window_;
    std::deque<std::string> texts_;  // labels and tooltips FLTK points into
    std::vector<std::unique_ptr<Fl_RGB_Image>> images_;
    std::deque<std::vector<unsigned char>> imagePixels_;
    DialogButton* firstButton_ = nullptr;
    bool closed_ = false;
};

}  // namespace desktop::x11
