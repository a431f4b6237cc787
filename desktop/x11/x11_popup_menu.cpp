#include "desktop/x11/x11_popup_menu.h"

#include <FL/Fl.H>
#include <FL/Fl_Menu_Item.H>

#include <algorithm>

#include "desktop/x11/fltk_text.h"
#include "desktop/x11/x11_platform.h"

namespace desktop::x11 {

namespace {

// The height FLTK gives a pop-up menu of these items: each item its label's
// height plus 4 px of leading (none after the last), inside the up box's
// borders and 3 px more.
int MenuHeight(const std::vector<Fl_Menu_Item>& menu) {
    constexpr int kLeading = 4;
    int itemHeight = 1;
    int items = 0;
    for (const Fl_Menu_Item* item = menu.data(); item->text; item = item->next(), ++items) {
        int labelHeight = 0;
        item->measure(&labelHeight, nullptr);
        itemHeight = std::max(itemHeight, labelHeight + kLeading);
    }
    return itemHeight * items - kLeading + 2 * Fl::box_dx(FL_UP_BOX) + 3;
}

// How far up a menu opened at the pointer must go to end inside the work
// area of the pointer's screen. FLTK only turns a menu upwards to end one
// item below the pointer, which at the screen's bottom cuts its last item
// off.
int LiftToFit(int menuHeight) {
    int x, y, w, h;
    Fl::screen_work_area(x, y, w, h, Fl::event_x_root(), Fl::event_y_root());
    const int overhang = Fl::event_y_root() + menuHeight - (y + h);
    return std::max(0, std::min(overhang, Fl::event_y_root() - y));
}

}  // namespace

void X11PopupMenu::AddItem(const std::string& caption, std::function<void()> onClick) {
    items_.push_back(Item{FltkLabelText(caption), std::move(onClick)});
}

void X11PopupMenu::Popup() {
    if (items_.empty()) return;
    std::vector<Fl_Menu_Item> menu(items_.size() + 1);  // zeroed: the last one ends the menu
    for (std::size_t i = 0; i < items_.size(); ++i) menu[i].label(items_[i].label.c_str());
    const int lift = LiftToFit(MenuHeight(menu));
    const Fl_Menu_Item* chosen = menu[0].popup(Fl::event_x(), Fl::event_y() - lift);
    if (!chosen) return;
    const std::size_t index = std::size_t(chosen - menu.data());
    if (index >= items_.size()) return;
    std::function<void()> onClick = items_[index].onClick;  // the handler may free the menu
    if (onClick) platform_.Guarded(onClick);
}

}  // namespace desktop::x11
