// A popup menu on FLTK's menus ("&" marks the access key there too).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "desktop/popup_menu.h"

namespace desktop::x11 {

class X11Platform;

class X11PopupMenu : public PopupMenu {
public:
    explicit X11PopupMenu(X11Platform& platform) : platform_(platform) {}
    void AddItem(const std::string& caption, std::function<void()> onClick) override;

    // Must be called while an FLTK event is handled.
    void Popup() override;

private:
    struct Item {
        std::string label;
        std::function<void()> onClick;
    };
    X11Platform& platform_;
    std::vector<Item> items_;
};

}  // namespace desktop::x11
