/*
 * Collects captions with their handlers and shows them as an FLTK menu at the current event's
 * mouse position. The FLTK array is rebuilt for each showing, and the chosen entry's offset in it
 * finds the handler.
 */
#include "desktop/x11/x11_popup_menu.h"

#include <FL/Fl.H>
#include <FL/Fl_Menu_Item.H>

#include "desktop/x11/fltk_text.h"
#include "desktop/x11/x11_platform.h"

namespace desktop::x11 {

void X11PopupMenu::AddItem(const std::string& caption, std::function<void()> onClick) {
    items_.push_back(Item{FltkLabelText(caption), std::move(onClick)});
}

void X11PopupMenu::Popup() {
    if (items_.empty()) return;
    std::vector<Fl_Menu_Item> menu(items_.size() + 1);  // zeroed: the last one ends the menu
    // FLTK keeps these label pointers without copying, so items_ must not change until popup
    // returns.
    for (std::size_t i = 0; i < items_.size(); ++i) menu[i].label(items_[i].label.c_str());
    const Fl_Menu_Item* chosen = menu[0].popup(Fl::event_x(), Fl::event_y());
    if (!chosen) return;
    const std::size_t index = std::size_t(chosen - menu.data());
    if (index >= items_.size()) return;
    std::function<void()> onClick = items_[index].onClick;  // the handler may free the menu
    if (onClick) platform_.Guarded(onClick);
}

}  // namespace desktop::x11
