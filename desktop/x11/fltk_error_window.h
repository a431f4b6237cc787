// The small window of the default exception handling: the latest message and
// an OK button. One window serves every error; it never blocks the program.
#pragma once

#include <memory>
#include <string>

class Fl_Window;
class Fl_Box;
class Fl_Widget;

namespace desktop::x11 {

class FltkErrorWindow {
public:
    FltkErrorWindow();
    ~FltkErrorWindow();
    FltkErrorWindow(const FltkErrorWindow&) = delete;
    FltkErrorWindow& operator=(const FltkErrorWindow&) = delete;

    void Show(const std::string& message);
    bool Shown() const;
    const std::string& Message() const { return message_; }

private:
    static void OnOk(Fl_Widget*, void* self);

    std::string message_;
    std::string labelText_;
    std::unique_ptr<Fl_Window> window_;
    Fl_Box* text_ = nullptr;
};

}  // namespace desktop::x11
