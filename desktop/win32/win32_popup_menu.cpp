#include "desktop/win32/win32_popup_menu.h"

#include "desktop/win32/win32_platform.h"
#include "desktop/win32/win32_text.h"
#include "desktop/win32/windows_api.h"

namespace desktop::win32 {

void Win32PopupMenu::AddItem(const std::string& caption, std::function<void()> onClick) {
    items_.push_back(Item{caption, std::move(onClick)});
}

void Win32PopupMenu::Popup() {
    POINT at{};
    GetCursorPos(&at);
    PopupAt(at.x, at.y);
}

void Win32PopupMenu::PopupAt(std::int32_t x, std::int32_t y) {
    if (items_.empty()) return;
    HMENU menu = ::CreatePopupMenu();
    if (!menu) return;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        const std::wstring caption = Widen(items_[i].caption);
        // Command 0 means "no choice": the items are numbered from 1.
        AppendMenuW(menu, MF_STRING, UINT_PTR(i + 1), caption.c_str());
    }
    HWND owner = platform_.MenuOwner();
    // Without the owner in the foreground the menu would not close when the
    // user clicks elsewhere; the empty message afterwards lets a second
    // right click open it again (the documented pair of workarounds).
    SetForegroundWindow(owner);
    const UINT chosen =
        UINT(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, x, y, 0, owner, nullptr));
    PostMessageW(owner, WM_NULL, 0, 0);
    DestroyMenu(menu);
    if (chosen == 0 || chosen > items_.size()) return;
    std::function<void()> onClick = items_[chosen - 1].onClick;  // the handler may free the menu
    if (onClick) platform_.Guarded(onClick);
}

}  // namespace desktop::win32
