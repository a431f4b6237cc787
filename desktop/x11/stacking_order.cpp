/*
 * Keeps window ids in a vector whose front is the bottom window and whose back is the top one.
 * Moving a window takes its id out before putting it back, so the move does not list it twice.
 */
#include "desktop/x11/stacking_order.h"

#include <algorithm>

namespace desktop::x11 {

void StackingOrder::AddOnTop(Id id) {
    Remove(id);
    order_.push_back(id);
}

void StackingOrder::Remove(Id id) { order_.erase(std::remove(order_.begin(), order_.end(), id), order_.end()); }

bool StackingOrder::PlaceAbove(Id id, Id sibling) {
    auto self = std::find(order_.begin(), order_.end(), id);
    // Most configure events only move or resize a window: it stays put.
    const bool in_place = self != order_.end() && (sibling == kNone ? self == order_.begin()
                                                                    : self != order_.begin() && *(self - 1) == sibling);
    if (in_place) return true;
    // Erasing shifts the elements, so the sibling is searched for only afterwards. From 1, 2, 3,
    // placing 1 above 3 gives 2, 3, 1.
    if (self != order_.end()) order_.erase(self);
    if (sibling == kNone) {
        order_.insert(order_.begin(), id);
        return true;
    }
    auto below = std::find(order_.begin(), order_.end(), sibling);
    if (below == order_.end()) {
        order_.push_back(id);
        return false;
    }
    order_.insert(below + 1, id);
    return true;
}

bool StackingOrder::Contains(Id id) const { return std::find(order_.begin(), order_.end(), id) != order_.end(); }

}  // namespace desktop::x11
