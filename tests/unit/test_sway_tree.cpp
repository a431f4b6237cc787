// sway's tree as the windows the X11 probe merges in: a tree sway 1.7 gave
// (a tiled XWayland window and a floating native terminal), and small trees
// built here for the cases that tree does not hold.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "desktop/x11/compositor/sway_tree.h"

namespace {

using desktop::TRect;
using desktop::x11::CompositorWindow;
using desktop::x11::ReadSwayTree;
using desktop::x11::SwayTree;
using nlohmann::json;

// A file that can't be opened gives an empty string and no error here, so a wrong path shows up
// only when the text is parsed.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(SwayTreeTest, ReadsTheTreeSwayGave) {
    SwayTree tree = ReadSwayTree(ReadFile(std::string(QUORVEL_TEST_DATA) + "/sway-1.7-tree.json"));
    // The count must hold before the entries are indexed, hence ASSERT rather than EXPECT.
    ASSERT_EQ(tree.windows.size(), 2u);
    // Bottom to top: the tiled xlogo (XWayland), then the floating foot.
    const CompositorWindow& xlogo = tree.windows[0];
    EXPECT_EQ(xlogo.title, "xlogo");
    EXPECT_EQ(xlogo.x11_window, 0x400001u);
    EXPECT_EQ(xlogo.frame, (TRect{0, 0, 1024, 768})) << "its title bar from y 0 to 25, its rect below";
    EXPECT_TRUE(xlogo.shown);
    const CompositorWindow& foot = tree.windows[1];
    EXPECT_EQ(foot.title, "foot");
    // A native Wayland window has null for its X11 window in the tree, which is read as 0; the
    // XWayland window above carries its real X11 id.
    EXPECT_EQ(foot.x11_window, 0u);
    EXPECT_EQ(foot.frame, (TRect{152, 463, 852, 763})) << "rect (152, 488) 700 x 275, title bar 25 high";
    EXPECT_TRUE(foot.shown);
    EXPECT_NE(foot.id, xlogo.id);
    EXPECT_TRUE(tree.floating_window_shown);
}

// A window node as sway writes one.
json View(int id, const std::string& name, json rect, int title_bar, bool visible, json extra = json::object()) {
    // The title bar's height goes into deco_rect while `rect` covers the content alone, so the two
    // together describe the frame.
    json node = {{"id", id},
                 {"type", "con"},
                 {"name", name},
                 {"pid", 1000 + id},
                 {"rect", rect},
                 {"deco_rect", {{"x", 0}, {"y", 0}, {"width", rect["width"]}, {"height", title_bar}}},
                 {"visible", visible},
                 {"shell", "xdg_shell"},
                 {"window", nullptr},
                 {"fullscreen_mode", 0},
                 {"nodes", json::array()},
                 {"floating_nodes", json::array()}};
    // Merged last, so keys in `extra` replace the defaults: a test can turn the node into a
    // floating_con, a fullscreen window or an XWayland one.
    node.update(extra);
    return node;
}

// Takes a width and height as sway's JSON does, whereas the TRect values expected by the tests
// hold right and bottom edges.
json Rect(int x, int y, int w, int h) { return {{"x", x}, {"y", y}, {"width", w}, {"height", h}}; }

// Passing {} for a list makes it a JSON null, not an empty array, so the reader also has to cope
// with null child lists.
json Workspace(const std::string& name, json tiled, json floating) {
    return {{"id", 100}, {"type", "workspace"}, {"name", name}, {"nodes", tiled}, {"floating_nodes", floating}};
}

json Root(json outputs) {
    return {{"id", 1}, {"type", "root"}, {"nodes", outputs}, {"floating_nodes", json::array()}};
}

// This node has no floating_nodes key at all, so the reader must accept a missing list as well.
json Output(json workspaces) {
    return {{"id", 3}, {"type", "output"}, {"name", "HEADLESS-1"}, {"nodes", workspaces}};
}

// Keeps the order of the windows, bottom to top, so one comparison covers both the stacking and
// the shown flag.
std::vector<std::string> Titles(const SwayTree& tree) {
    std::vector<std::string> titles;
    for (const CompositorWindow& window : tree.windows)
        titles.push_back(window.title + (window.shown ? "" : " (hidden)"));
    return titles;
}

TEST(SwayTreeTest, StacksTiledWindowsBelowFloatingOnesAndAFullscreenWindowOnTop) {
    // A floating container that is split has no window of its own; its two views take its place in
    // the stack, between the floating windows before and after it.
    json floating_split = {{"id", 50},
                           {"type", "floating_con"},
                           {"nodes",
                            {View(51, "split left", Rect(0, 0, 10, 10), 0, true),
                             View(52, "split right", Rect(10, 0, 10, 10), 0, true)}},
                           {"floating_nodes", json::array()}};
    // The fullscreen view is listed first among the tiled ones, so tree order alone would put it
    // at the bottom; it must still come out last, above the floating windows. The tiled view it
    // covers is marked not visible and is listed as hidden.
    json tree = Root({Output({Workspace("1",
                                        {View(10, "full", Rect(0, 0, 100, 100), 0, true, {{"fullscreen_mode", 1}}),
                                         View(11, "tiled", Rect(0, 0, 100, 100), 0, false)},
                                        {View(20, "floating low", Rect(5, 5, 10, 10), 25, true), floating_split,
                                         View(21, "floating high", Rect(5, 5, 10, 10), 25, true)})})});
    EXPECT_EQ(Titles(ReadSwayTree(tree)), (std::vector<std::string>{"tiled (hidden)", "floating low", "split left",
                                                                    "split right", "floating high", "full"}));
}

// Windows that aren't visible stay in the list, in tree order, with `shown` false. The flag for
// floating windows needs one that is both floating and shown, so the scratchpad's view doesn't set
// it.
TEST(SwayTreeTest, ListsHiddenWorkspacesAndTheScratchpadAsNotShown) {
    json scratch =
        Output({Workspace("__i3_scratch", json::array(),
                          {View(30, "scratch", Rect(0, 0, 50, 50), 25, false, {{"type", "floating_con"}})})});
    json tree = Root({scratch, Output({Workspace("1", {View(10, "here", Rect(0, 0, 100, 100), 25, true)}, {}),
                                       Workspace("2", {View(11, "away", Rect(0, 0, 100, 100), 25, false)}, {})})});
    SwayTree read = ReadSwayTree(tree);
    EXPECT_EQ(Titles(read), (std::vector<std::string>{"scratch (hidden)", "here", "away (hidden)"}));
    EXPECT_FALSE(read.floating_window_shown) << "the only floating window is in the scratchpad";
}

// Only the top edge moves up by the title bar: for y 375, height 275 and a bar of 25 the frame
// runs from 350 to 650. Without a bar it starts at 375.
TEST(SwayTreeTest, AFramesTopIsItsRectMinusTheTitleBar) {
    json tree = Root({Output({Workspace(
        "1", {},
        {View(20, "titled", Rect(150, 375, 700, 275), 25, true),
         View(21, "bare", Rect(150, 375, 700, 275), 0, true),
         View(22, "xterm", Rect(10, 20, 30, 40), 25, true, {{"shell", "xwayland"}, {"window", 0x600001}})})})});
    SwayTree read = ReadSwayTree(tree);
    ASSERT_EQ(read.windows.size(), 3u);
    EXPECT_EQ(read.windows[0].frame, (TRect{150, 350, 850, 650}));
    EXPECT_EQ(read.windows[1].frame, (TRect{150, 375, 850, 650}));
    // The top is 20 - 25 = -5 and is not clamped to the screen, while the bottom stays at 20 + 40
    // = 60.
    EXPECT_EQ(read.windows[2].frame, (TRect{10, -5, 40, 60}));
    EXPECT_EQ(read.windows[2].x11_window, 0x600001u);
    EXPECT_EQ(read.windows[0].x11_window, 0u);
    EXPECT_TRUE(read.floating_window_shown);
}

// The first text breaks off in the middle of an object and can't be parsed; the second is valid
// JSON, but an array where the root node's object is needed.
TEST(SwayTreeTest, TextThatIsNoTreeThrows) {
    EXPECT_ANY_THROW(ReadSwayTree(std::string("{\"id\": ")));
    EXPECT_ANY_THROW(ReadSwayTree(std::string("[1, 2]")));
}

}  // namespace
