// The stacking order of the root's children, bottom to top, kept from the
// server's events. Plain C++: the tree feeds it what the events say, and a
// test can play events without a server.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace desktop::x11 {

class StackingOrder {
public:
    using Id = std::uint32_t;
    static constexpr Id kNone = 0;

    // The whole order, as a tree query answers it.
    void Reset(std::vector<Id> bottom_to_top) { order_ = std::move(bottom_to_top); }
    void Clear() { order_.clear(); }
    // A window created, reparented to the root or raised goes on top.
    void AddOnTop(Id id);
    void Remove(Id id);
    // Puts `id` just above `sibling`, or at the bottom for kNone. False when
    // the sibling is unknown: the window is put on top and the order no
    // longer adds up (the caller reads it again).
    bool PlaceAbove(Id id, Id sibling);
    void LowerToBottom(Id id) { PlaceAbove(id, kNone); }
    bool Contains(Id id) const;
    const std::vector<Id>& BottomToTop() const { return order_; }

private:
    std::vector<Id> order_;
};

}  // namespace desktop::x11
