// The report of Quorvel's KWin script and GNOME Shell extension as the
// program reads it: the fields of every window, what makes a report
// invalid, ids that stay with their window, and the compositor's
// coordinates mapped to the X screen's root.
#include <gtest/gtest.h>

#include <string>

#include "desktop/x11/compositor/window_report.h"

namespace {

using desktop::TRect;
using namespace desktop::x11;

// What the script sends with two windows: a native one and an XWayland one,
// bottom to top.
const char* const kTwoWindows = R"({"screen":{"width":1024,"height":768},"windows":[
  {"id":"{76361c39-802a-4cb9-b86e-2765cdbb809a}","x":100,"y":300,"width":250,"height":250,
   "title":"simple-shm","shown":true,"x11":0},
  {"id":"{0f1d2a3b-0000-4000-8000-000000000002}","x":-20,"y":40,"width":300,"height":120,
   "title":"Terminale – è così","shown":false,"x11":4194311}]})";

TEST(WindowReport, ReadsEveryWindowBottomToTop) {
    auto report = ParseWindowReport(kTwoWindows);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->screen_width, 1024);
    EXPECT_EQ(report->screen_height, 768);
    // Asserted, not just expected, because the lines below index both windows.
    ASSERT_EQ(report->windows.size(), 2u);

    const auto& native = report->windows[0];
    EXPECT_EQ(native.key, "{76361c39-802a-4cb9-b86e-2765cdbb809a}");
    // The report gives position and size, the frame holds edges: 100 + 250 = 350 and 300 + 250 =
    // 550.
    EXPECT_EQ(native.window.frame, (TRect{100, 300, 350, 550}));
    EXPECT_EQ(native.window.title, "simple-shm");
    EXPECT_TRUE(native.window.shown);
    // A native Wayland window has no X window, which the report states as 0.
    EXPECT_EQ(native.window.x11_window, 0u);

    const auto& x11 = report->windows[1];
    // A window may hang over the left edge, so a negative x is valid: -20 + 300 = 280.
    EXPECT_EQ(x11.window.frame, (TRect{-20, 40, 280, 160}));
    EXPECT_EQ(x11.window.title, "Terminale – è così");
    EXPECT_FALSE(x11.window.shown);
    EXPECT_EQ(x11.window.x11_window, 4194311u);
}

// KWin 6 tells no X id: the script marks an XWayland window instead.
TEST(WindowReport, ReadsAnXWaylandWindowGivenWithoutItsXId) {
    auto report = ParseWindowReport(R"({"screen":{"width":1024,"height":768},"windows":[
      {"id":"a","x":1,"y":2,"width":3,"height":4,"title":"xmessage","shown":true,"x11":0,"xwayland":true},
      {"id":"b","x":1,"y":2,"width":3,"height":4,"title":"native","shown":true,"x11":0,"xwayland":false},
      {"id":"c","x":1,"y":2,"width":3,"height":4,"title":"older script","shown":true,"x11":0}]})");
    ASSERT_TRUE(report);
    ASSERT_EQ(report->windows.size(), 3u);
    EXPECT_TRUE(report->windows[0].window.xwayland);
    EXPECT_EQ(report->windows[0].window.x11_window, 0u);
    EXPECT_FALSE(report->windows[1].window.xwayland);
    EXPECT_FALSE(report->windows[2].window.xwayland);
}

// An empty windows array is a valid answer and differs from a missing one, which the next test
// refuses.
TEST(WindowReport, AnEmptyDesktopIsAReport) {
    auto report = ParseWindowReport(R"({"screen":{"width":800,"height":600},"windows":[]})");
    ASSERT_TRUE(report);
    EXPECT_TRUE(report->windows.empty());
}

TEST(WindowReport, RefusesWhatIsNoReport) {
    // The fields of a valid window. The window cases below each drop or spoil one of them, so a
    // refusal can be put down to that field.
    const std::string window = R"("id":"a","x":1,"y":2,"width":3,"height":4,"title":"t","shown":true,"x11":0)";
    // Puts the fields into a report with a valid screen and one window, so nothing outside the
    // window can cause the refusal.
    auto withWindow = [](const std::string& fields) {
        return R"({"screen":{"width":1024,"height":768},"windows":[{)" + fields + "}]}";
    };
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"not JSON", "{\"screen\":"},
        {"empty text", ""},
        {"an array", "[]"},
        {"no screen", R"({"windows":[]})"},
        {"no windows", R"({"screen":{"width":1024,"height":768}})"},
        {"a screen of no size", R"({"screen":{"width":0,"height":768},"windows":[]})"},
        {"a fractional screen", R"({"screen":{"width":1024.5,"height":768},"windows":[]})"},
        {"windows not an array", R"({"screen":{"width":1024,"height":768},"windows":{}})"},
        {"a window no object", R"({"screen":{"width":1024,"height":768},"windows":[1]})"},
        {"no id", withWindow(R"("x":1,"y":2,"width":3,"height":4,"title":"t","shown":true,"x11":0)")},
        {"an empty id",
         withWindow(R"("id":"","x":1,"y":2,"width":3,"height":4,"title":"t","shown":true,"x11":0)")},
        {"x as text",
         withWindow(R"("id":"a","x":"1","y":2,"width":3,"height":4,"title":"t","shown":true,"x11":0)")},
        {"a negative width",
         withWindow(R"("id":"a","x":1,"y":2,"width":-3,"height":4,"title":"t","shown":true,"x11":0)")},
        {"a huge x",
         withWindow(R"("id":"a","x":9000000000,"y":2,"width":3,"height":4,"title":"t","shown":true,"x11":0)")},
        {"no title", withWindow(R"("id":"a","x":1,"y":2,"width":3,"height":4,"shown":true,"x11":0)")},
        {"shown as a number",
         withWindow(R"("id":"a","x":1,"y":2,"width":3,"height":4,"title":"t","shown":1,"x11":0)")},
        {"a negative X id",
         withWindow(R"("id":"a","x":1,"y":2,"width":3,"height":4,"title":"t","shown":true,"x11":-1)")},
        {"an X id past 32 bits",
         withWindow(R"("id":"a","x":1,"y":2,"width":3,"height":4,"title":"t","shown":true,"x11":4294967296)")},
    };
    // If this window were refused too, the cases built like it would pass without testing their
    // own fault. The limits they try include 4294967296, one more than the largest 32-bit id, and
    // an x of 9000000000, which no 32-bit integer holds.
    ASSERT_TRUE(ParseWindowReport(withWindow(window))) << "the well-formed window the cases start from";
    for (const auto& c : cases) EXPECT_FALSE(ParseWindowReport(c.text)) << c.what;
}

// A report of n windows, bottom to top, titled by their place.
std::string ReportOf(std::size_t n, const std::string& extra_title = "") {
    std::string text = R"({"screen":{"width":1024,"height":768},"windows":[)";
    for (std::size_t i = 0; i < n; ++i) {
        if (i) text += ',';
        text += R"({"id":"w)" + std::to_string(i) + R"(","x":1,"y":2,"width":3,"height":4,"title":")" +
                std::to_string(i) + extra_title + R"(","shown":true,"x11":0})";
    }
    return text + "]}";
}

// A hostile helper (or one gone wrong) costs the cow no more than a real
// report: too many windows are cut to the topmost, and a text too large or
// nested too deep is refused before it is parsed.
TEST(WindowReport, WhatAReportMayCostIsBounded) {
    auto many = ParseWindowReport(ReportOf(kReportMostWindows + 5));
    ASSERT_TRUE(many);
    EXPECT_TRUE(many->cut);
    ASSERT_EQ(many->windows.size(), kReportMostWindows);
    EXPECT_EQ(many->windows.front().window.title, "5") << "the bottom windows go";
    EXPECT_EQ(many->windows.back().window.title, std::to_string(kReportMostWindows + 4));

    auto enough = ParseWindowReport(ReportOf(kReportMostWindows));
    ASSERT_TRUE(enough);
    EXPECT_FALSE(enough->cut);

    const std::string long_title(kReportMostBytes, 'x');
    EXPECT_FALSE(ParseWindowReport(ReportOf(1, long_title))) << "a text past the size a report may have";

    std::string deep = R"({"screen":{"width":1024,"height":768},"windows":[],"extra":)";
    for (int i = 0; i < 100000; ++i) deep += '[';
    for (int i = 0; i < 100000; ++i) deep += ']';
    EXPECT_FALSE(ParseWindowReport(deep + "}")) << "nested 100,000 deep";

    // Brackets inside a title are text, not nesting.
    EXPECT_TRUE(ParseWindowReport(ReportOf(1, R"([[[[[[[[[[{{{{{{{{\"]]]])"))) << "brackets in a string";
}

TEST(WindowReport, IdsStayWithTheirWindowAndAreNeverZero) {
    // One object serves all four reports, since it has to remember which key got which id from one
    // Assign to the next.
    ReportedWindowIds ids;
    // Only the key is set; the rest of each window keeps its defaults until Assign fills in the id
    // in place.
    auto report = [](std::initializer_list<const char*> keys) {
        std::vector<ReportedWindow> windows;
        for (const char* key : keys) windows.push_back({key, {}});
        return windows;
    };
    auto first = report({"a", "b"});
    ids.Assign(first);
    EXPECT_NE(first[0].window.id, 0u);
    EXPECT_NE(first[1].window.id, 0u);
    EXPECT_NE(first[0].window.id, first[1].window.id);

    // Restacked, and a new window: the old ones keep their ids.
    auto second = report({"c", "b", "a"});
    ids.Assign(second);
    // The order is now c, b, a, so index 2 is the window that was at index 0. Ids follow the key,
    // not the position.
    EXPECT_EQ(second[2].window.id, first[0].window.id);
    EXPECT_EQ(second[1].window.id, first[1].window.id);
    EXPECT_NE(second[0].window.id, first[0].window.id);
    EXPECT_NE(second[0].window.id, first[1].window.id);

    // "a" went away and a window that comes later never takes its id.
    auto third = report({"b"});
    // A report without "a" makes its id lapse; leaving a window out is the only sign that it has
    // closed.
    ids.Assign(third);
    auto fourth = report({"a", "b"});
    ids.Assign(fourth);
    // Even the same key gets a new id after an absence, so an id held from before cannot come to
    // mean the later window.
    EXPECT_NE(fourth[0].window.id, first[0].window.id);
    // "b" was in every report and keeps its first id through all four.
    EXPECT_EQ(fourth[1].window.id, first[1].window.id);
}

// The scale comes from the root size given against the screen size in the report, 1024 x 768 here.
// Windows keep their order, and title and X id pass through unchanged.
TEST(WindowReport, MapsToTheRootOfXWayland) {
    auto report = ParseWindowReport(kTwoWindows);
    ASSERT_TRUE(report);
    // KWin scales X clients itself: XWayland's root is the workspace.
    auto same = ToRootCoordinates(*report, 1024, 768);
    ASSERT_EQ(same.size(), 2u);
    EXPECT_EQ(same[0].frame, (TRect{100, 300, 350, 550}));
    EXPECT_EQ(same[1].frame, (TRect{-20, 40, 280, 160}));
    EXPECT_EQ(same[1].title, "Terminale – è così");
    EXPECT_EQ(same[1].x11_window, 4194311u);

    // X clients scale themselves on a scale-2 output: the root is twice the
    // workspace.
    auto doubled = ToRootCoordinates(*report, 2048, 1536);
    // 2048 / 1024 = 2, and each edge is doubled: left 100 becomes 200 and right 350 becomes 700,
    // so the width grows from 250 to 500.
    EXPECT_EQ(doubled[0].frame, (TRect{200, 600, 700, 1100}));
    // Negative edges scale the same way, from -20 to -40, and are not cut off at the root's
    // border.
    EXPECT_EQ(doubled[1].frame, (TRect{-40, 80, 560, 320}));
}

}  // namespace
