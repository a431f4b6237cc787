// A popup menu on TrackPopupMenu ("&" marks the access key there too).
#pragma once

#include <cstdint>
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
    // Opens with its corner at a screen point (a menu opened from the
    // keyboard).
    void PopupAt(std::int32_t x, std::int32_t y);

private:
    struct Item {
        std::string caption;
        std::function<void()> onClick;
    };
    Win32Platform& platform_;
    std::vector<Item> items_;
};

}  // namespace desktop::win32
