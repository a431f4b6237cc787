#include "desktop/x11/x11_popup_menu.h"

#include <FL/Fl.H>
#include <FL/Fl_Menu_Item.H>

#include <algorithm>

#include "desktop/x11/fltk_text.h"
#include "desktop/x11/x11_platform.h"

namespace desktop::x11 {

namespace {

// How FLTK lays out a pop-up menu of these items: each item its label's
// height plus 4 px of leading (none after the last), inside the up box's
// borders and 3 px more.
struct MenuLayout {
    int itemHeight = 1;
    int items = 0;
    int border = 0;
    int Height() const { return itemHeight * items - kLeading + 2 * border + 3; }
    // The lowest row FLTK's menu scrolling looks at, plus one. When an item
    // is selected (the pointer rests on it) whose lower edge, as FLTK
    // reckons it (the border and 2 px below the menu's top, one item height
    // per item), is not above the screen's last row, FLTK moves the menu up
    // by that overhang and 10 px more. For the last item that edge lies
    // 1 px below the menu's own bottom: a menu that ends exactly at the
    // screen's bottom jumps up 11 px under the pointer, and a click on the
    // item's lower rows, where the user saw it, falls outside the menu.
    int ScrollFreeHeight() const { return border + 2 + itemHeight * items + 1; }
    static constexpr int kLeading = 4;
};

MenuLayout LayoutOf(const std::vector<Fl_Menu_Item>& menu) {
    MenuLayout layout;
    layout.border = Fl::box_dx(FL_UP_BOX);
    for (const Fl_Menu_Item* item = menu.data(); item->text; item = item->next(), ++layout.items) {
        int labelHeight = 0;
        item->measure(&labelHeight, nullptr);
        layout.itemHeight = std::max(layout.itemHeight, labelHeight + MenuLayout::kLeading);
    }
    return layout;
}

// How far up a menu opened at the pointer must go to end inside the work
// area of the pointer's screen, far enough from its bottom that FLTK never
// scrolls it (see MenuLayout::ScrollFreeHeight). FLTK only turns a menu
// upwards to end one item below the pointer, which at the screen's bottom
// cuts its last item off.
int LiftToFit(const MenuLayout& layout) {
    int x, y, w, h;
    Fl::screen_work_area(x, y, w, h, Fl::event_x_root(), Fl::event_y_root());
    const int reach = std::max(layout.Height(), layout.ScrollFreeHeight());
    const int overhang = Fl::event_y_root() + reach - (y + h);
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
    const int lift = LiftToFit(LayoutOf(menu));
    const Fl_Menu_Item* chosen = menu[0].popup(Fl::event_x(), Fl::event_y() - lift);
    if (!chosen) return;
    const std::size_t index = std::size_t(chosen - menu.data());
    if (index >= items_.size()) return;
    std::function<void()> onClick = items_[index].onClick;  // the handler may free the menu
    if (onClick) platform_.Guarded(onClick);
}

}  // namespace desktop::x11
