// A popup menu on TrackPopupMenu ("&" marks the access key there too).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "desktop/popup_menu.h"

namespace desktop::win32 {

class Win32Platform;

class Win32PopupMenu : public PopupMenu {
public:
    explicit Win32PopupMenu(Win32Platform& platform) : platform_(platform) {}
    void AddItem(const std::string& caption, std::function<void()> onClick) override;
    // Opens at the pointer, owned by the main form.
    void Popup() override;

private:
    struct Item {
        std::string caption;
        std::function<void()> onClick;
    };
    Win32Platform& platform_;
    std::vector<Item> items_;
};

}  // namespace desktop::win32
