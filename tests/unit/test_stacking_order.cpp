// The stacking order of the root's children, played from the events a
// server sends, without a server.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "desktop/x11/stacking_order.h"

namespace {

using desktop::x11::StackingOrder;
using Ids = std::vector<StackingOrder::Id>;
// Plays short lists of window events on a StackingOrder and compares the order it ends with,
// bottom to top, with the one expected. Each row of the case table gives a starting order, the
// steps and the result; one parameterised test resets the order, applies the steps in turn and
// checks both the order and whether every PlaceAbove knew its sibling. A separate test covers
// Contains and Clear.
constexpr StackingOrder::Id kNone = StackingOrder::kNone;

enum class Op { AddOnTop, Remove, PlaceAbove, LowerToBottom };

struct Step {
    Op op;
    StackingOrder::Id id;
    StackingOrder::Id sibling = kNone;  // PlaceAbove only
};

struct Case {
    const char* name;
    Ids start;  // bottom to top
    std::vector<Step> steps;
    Ids expected;
    bool adds_up = true;  // every PlaceAbove named a known sibling
};

class StackingOrderEvents : public ::testing::TestWithParam<Case> {};

TEST_P(StackingOrderEvents, LeaveTheOrderTheServerHas) {
    const Case& c = GetParam();
    StackingOrder order;
    order.Reset(c.start);
    bool adds_up = true;
    for (const Step& step : c.steps) {
        switch (step.op) {
            case Op::AddOnTop: order.AddOnTop(step.id); break;
            case Op::Remove: order.Remove(step.id); break;
            // The &= still makes the call after an earlier one has returned false, and one unknown
            // sibling is enough to make the whole case not add up.
            case Op::PlaceAbove: adds_up &= order.PlaceAbove(step.id, step.sibling); break;
            case Op::LowerToBottom: order.LowerToBottom(step.id); break;
        }
    }
    EXPECT_EQ(order.BottomToTop(), c.expected);
    EXPECT_EQ(adds_up, c.adds_up);
}

// A moved window is taken out before it is put back: placing 1 above 3 in 1, 2, 3, 4 first leaves
// 2, 3, 4 and then gives 2, 3, 1, 4. An id is therefore never held twice.
const Case kCases[] = {
    {"a created window goes on top", {1, 2}, {{Op::AddOnTop, 3}}, {1, 2, 3}},
    {"a window raised or its id reused is on top once", {1, 2, 3}, {{Op::AddOnTop, 1}}, {2, 3, 1}},
    {"a destroyed window leaves the others in order", {1, 2, 3}, {{Op::Remove, 2}}, {1, 3}},
    {"removing an unknown window changes nothing", {1, 2}, {{Op::Remove, 9}}, {1, 2}},
    {"restacked above a lower sibling", {1, 2, 3, 4}, {{Op::PlaceAbove, 4, 1}}, {1, 4, 2, 3}},
    {"restacked above a higher sibling", {1, 2, 3, 4}, {{Op::PlaceAbove, 1, 3}}, {2, 3, 1, 4}},
    {"a move that keeps its place", {1, 2, 3}, {{Op::PlaceAbove, 2, 1}}, {1, 2, 3}},
    {"no sibling: to the bottom", {1, 2, 3}, {{Op::PlaceAbove, 3, kNone}}, {3, 1, 2}},
    {"already at the bottom stays", {1, 2, 3}, {{Op::PlaceAbove, 1, kNone}}, {1, 2, 3}},
    {"circulated to the bottom", {1, 2, 3}, {{Op::LowerToBottom, 2}}, {2, 1, 3}},
    {"an unknown sibling: on top, and the order must be read again",
     {1, 2, 3},
     {{Op::PlaceAbove, 1, 9}},
     {2, 3, 1},
     false},
    {"a manager's frame replacing a client",
     {1, 2},
     {{Op::AddOnTop, 3}, {Op::Remove, 2}, {Op::PlaceAbove, 3, 1}, {Op::AddOnTop, 4}},
     {1, 3, 4}},
};

INSTANTIATE_TEST_SUITE_P(Events, StackingOrderEvents, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& param) {
                             std::string name;
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, and they must be unique, so two descriptions may not differ
                             // in punctuation alone. The cast is needed because isalnum is
                             // undefined for negative char values.
                             for (const char* p = param.param.name; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

TEST(StackingOrder, ContainsWhatItHolds) {
    StackingOrder order;
    order.Reset({5, 6});
    EXPECT_TRUE(order.Contains(5));
    EXPECT_FALSE(order.Contains(7));
    // Clear has to empty both what Contains answers from and the list BottomToTop returns.
    order.Clear();
    EXPECT_FALSE(order.Contains(5));
    EXPECT_TRUE(order.BottomToTop().empty());
}

}  // namespace
