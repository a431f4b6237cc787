// sway's tree as the windows the X11 probe merges in: a tree sway 1.7 gave
// (a tiled XWayland window and a floating native terminal), and small trees
// built here for the cases that tree does not hold.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>

#include "desktop/x11/compositor/sway_tree.h"

namespace {

using desktop::TRect;
using desktop::x11::CompositorWindow;
using desktop::x11::ReadSwayTree;
using desktop::x11::SwayTree;
using nlohmann::json;

// Checks how sway's JSON tree becomes a flat list of windows, bottom to top, with frames, titles
// and shown flags. One tree comes from a data file; the others are put together by small builders
// that nest windows in workspaces, outputs and a root, or are written as raw text where the input
// must be broken, very deep or very large. The later tests hold the reader to its limits:
// malformed replies, numbers out of range, nesting, window count, title length and memory use.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(SwayTreeTest, ReadsTheTreeSwayGave) {
    SwayTree tree = ReadSwayTree(ReadFile(std::string(QUORVEL_TEST_DATA) + "/sway-1.7-tree.json"));
    // An assertion that ends the test, because the lines below index both windows.
    ASSERT_EQ(tree.windows.size(), 2u);
    // Bottom to top: the tiled xlogo (XWayland), then the floating foot.
    const CompositorWindow& xlogo = tree.windows[0];
    EXPECT_EQ(xlogo.title, "xlogo");
    EXPECT_EQ(xlogo.x11_window, 0x400001u);
    EXPECT_EQ(xlogo.frame, (TRect{0, 0, 1024, 768})) << "its title bar from y 0 to 25, its rect below";
    EXPECT_TRUE(xlogo.shown);
    const CompositorWindow& foot = tree.windows[1];
    EXPECT_EQ(foot.title, "foot");
    // A native Wayland window has null for "window" in the tree, which reads as 0, so 0 means
    // there is no X11 window to match.
    EXPECT_EQ(foot.x11_window, 0u);
    // The frame is the rect with the title bar added above it: top 488 - 25 = 463, bottom 488 +
    // 275 = 763, right 152 + 700 = 852.
    EXPECT_EQ(foot.frame, (TRect{152, 463, 852, 763})) << "rect (152, 488) 700 x 275, title bar 25 high";
    EXPECT_TRUE(foot.shown);
    EXPECT_NE(foot.id, xlogo.id);
    EXPECT_TRUE(tree.floating_window_shown);
}

// A window node as sway writes one.
json View(int id, const std::string& name, json rect, int title_bar, bool visible, json extra = json::object()) {
    // The defaults describe a native, non-fullscreen window without children. The title bar height
    // goes into deco_rect, which the reader subtracts from the rect's y to find the frame's top.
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
    // Keys in extra replace the defaults of the same name, which is how a test makes a window
    // fullscreen, floating or XWayland.
    node.update(extra);
    return node;
}

json Rect(int x, int y, int w, int h) { return {{"x", x}, {"y", y}, {"width", w}, {"height", h}}; }

// Tiled and floating children go into separate lists, because the list decides the layer a window
// is stacked in. An argument written as {} arrives as JSON null, which the reader takes as no
// children.
json Workspace(const std::string& name, json tiled, json floating) {
    return {{"id", 100}, {"type", "workspace"}, {"name", name}, {"nodes", tiled}, {"floating_nodes", floating}};
}

json Root(json outputs) {
    return {{"id", 1}, {"type", "root"}, {"nodes", outputs}, {"floating_nodes", json::array()}};
}

json Output(json workspaces) {
    return {{"id", 3}, {"type", "output"}, {"name", "HEADLESS-1"}, {"nodes", workspaces}};
}

// Puts order, title and visibility into one list, so a single comparison covers all three and a
// failure prints the whole stack.
std::vector<std::string> Titles(const SwayTree& tree) {
    std::vector<std::string> titles;
    for (const CompositorWindow& window : tree.windows)
        titles.push_back(window.title + (window.shown ? "" : " (hidden)"));
    return titles;
}

TEST(SwayTreeTest, StacksTiledWindowsBelowFloatingOnesAndAFullscreenWindowOnTop) {
    // A floating container that only holds a split. It yields no window of its own; its two
    // children take its place between the floating windows around it.
    json floating_split = {{"id", 50},
                           {"type", "floating_con"},
                           {"nodes",
                            {View(51, "split left", Rect(0, 0, 10, 10), 0, true),
                             View(52, "split right", Rect(10, 0, 10, 10), 0, true)}},
                           {"floating_nodes", json::array()}};
    json tree = Root({Output({Workspace("1",
                                        {View(10, "full", Rect(0, 0, 100, 100), 0, true, {{"fullscreen_mode", 1}}),
                                         View(11, "tiled", Rect(0, 0, 100, 100), 0, false)},
                                        {View(20, "floating low", Rect(5, 5, 10, 10), 25, true), floating_split,
                                         View(21, "floating high", Rect(5, 5, 10, 10), 25, true)})})});
    // The fullscreen window is first in the tiled list yet comes out last, above even the floating
    // ones. The rest keep their order in the tree, tiled before floating.
    EXPECT_EQ(Titles(ReadSwayTree(tree)), (std::vector<std::string>{"tiled (hidden)", "floating low", "split left",
                                                                    "split right", "floating high", "full"}));
}

TEST(SwayTreeTest, ListsHiddenWorkspacesAndTheScratchpadAsNotShown) {
    json scratch =
        Output({Workspace("__i3_scratch", json::array(),
                          {View(30, "scratch", Rect(0, 0, 50, 50), 25, false, {{"type", "floating_con"}})})});
    json tree = Root({scratch, Output({Workspace("1", {View(10, "here", Rect(0, 0, 100, 100), 25, true)}, {}),
                                       Workspace("2", {View(11, "away", Rect(0, 0, 100, 100), 25, false)}, {})})});
    SwayTree read = ReadSwayTree(tree);
    // Hidden windows stay in the list at their place in the tree and are only marked, so the
    // caller has to look at the shown flag.
    EXPECT_EQ(Titles(read), (std::vector<std::string>{"scratch (hidden)", "here", "away (hidden)"}));
    EXPECT_FALSE(read.floating_window_shown) << "the only floating window is in the scratchpad";
}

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
    // The top may be negative: 20 - 25 = -5 for a window whose title bar reaches above the screen.
    // Right and bottom come from the rect alone, 10 + 30 and 20 + 40.
    EXPECT_EQ(read.windows[2].frame, (TRect{10, -5, 40, 60}));
    EXPECT_EQ(read.windows[2].x11_window, 0x600001u);
    EXPECT_EQ(read.windows[0].x11_window, 0u);
    EXPECT_TRUE(read.floating_window_shown);
}

TEST(SwayTreeTest, TextThatIsNoTreeThrows) {
    // The first text breaks off inside an object; the second is valid JSON, but an array where the
    // root object should be.
    EXPECT_ANY_THROW(ReadSwayTree(std::string("{\"id\": ")));
    EXPECT_ANY_THROW(ReadSwayTree(std::string("[1, 2]")));
}

// A reply that is no tree, or not one sway writes: refused with a reason,
// never half read.
TEST(SwayTreeTest, RefusesWhatIsNoTreeOfSways) {
    // A valid window, cut in half below to stand for a reply that ends too early.
    const std::string window = View(7, "w", Rect(0, 0, 10, 10), 0, true).dump();
    // The cases cover empty text, values that are not objects, a second document after the first,
    // children that are not objects, a missing type, a window without its rect, a cut reply and
    // bytes that are not UTF-8.
    const std::vector<std::string> replies = {
        "",
        "null",
        "\"tree\"",
        "{\"type\":\"root\"} {}",
        "{\"type\":\"root\",\"nodes\":[1]}",
        "{\"type\":\"root\",\"nodes\":[[]]}",
        "{\"type\":\"root\",\"floating_nodes\":[null]}",
        "{\"nodes\":[]}",
        "{\"type\":\"root\",\"nodes\":[{\"type\":\"con\",\"pid\":1,\"id\":2}]}",
        "{\"type\":\"root\",\"nodes\":[" + window.substr(0, window.size() / 2),
        std::string("{\"type\":\"root\",\"name\":\"\xff\xfe\"}"),
    };
    for (const std::string& reply : replies) {
        SCOPED_TRACE(reply);
        // The exact type matters: an exception of the JSON library that got through would fail
        // here, so callers need to catch only SwayTreeError.
        EXPECT_THROW(ReadSwayTree(reply), desktop::x11::SwayTreeError);
    }
}

// Numbers that are no pixels: each would overflow or be undefined when
// turned into the frame's 32-bit coordinates.
TEST(SwayTreeTest, RefusesNumbersOutOfRange) {
    // The fields are json and not int, so that a case can hold values no int could, such as 0.5 or
    // 1e300.
    struct Case {
        const char* what;
        json rect;
        json title_bar;
        json id;
    };
    // The largest 32-bit value. It fits by itself, but 10 + 2147483647 as the right edge does not;
    // likewise -2147483647 - 100 falls below the smallest one.
    const json big = 2147483647;
    const std::vector<Case> cases = {
        {"x at the 32-bit limit", {{"x", big}, {"y", 0}, {"width", 10}, {"height", 10}}, 0, 5},
        {"width that overflows x + width", {{"x", 10}, {"y", 0}, {"width", big}, {"height", 10}}, 0, 5},
        {"height 1e300", {{"x", 0}, {"y", 0}, {"width", 10}, {"height", 1e300}}, 0, 5},
        {"y that underflows y - title bar", {{"x", 0}, {"y", -2147483647}, {"width", 10}, {"height", 10}}, 100, 5},
        {"title bar 1e20", {{"x", 0}, {"y", 0}, {"width", 10}, {"height", 10}}, 1e20, 5},
        {"negative width", {{"x", 0}, {"y", 0}, {"width", -1}, {"height", 10}}, 0, 5},
        {"x not whole", {{"x", 0.5}, {"y", 0}, {"width", 10}, {"height", 10}}, 0, 5},
        {"x beyond 64 bits", {{"x", 18446744073709551615u}, {"y", 0}, {"width", 10}, {"height", 10}}, 0, 5},
        {"x NaN-like huge float", {{"x", -1e308}, {"y", 0}, {"width", 10}, {"height", 10}}, 0, 5},
        {"id 0", {{"x", 0}, {"y", 0}, {"width", 10}, {"height", 10}}, 0, 0},
        {"id negative", {{"x", 0}, {"y", 0}, {"width", 10}, {"height", 10}}, 0, -3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The node starts with a valid title bar and id, which the next lines overwrite, so each
        // case has just the one fault it names.
        json node = View(1, "w", c.rect, 0, true);
        node["deco_rect"]["height"] = c.title_bar;
        node["id"] = c.id;
        EXPECT_THROW(ReadSwayTree(Root({Output({Workspace("1", {node}, {})})})), desktop::x11::SwayTreeError);
    }
    // The farthest pixels taken are read as they stand.
    const std::int32_t far = std::int32_t(desktop::x11::kSwayFarthestPixel);
    // The limit itself is still accepted, on both sides of zero; right and bottom come to -far +
    // far = 0.
    SwayTree read = ReadSwayTree(Root({Output({Workspace("1", {View(1, "far", Rect(-far, -far, far, far), 0, true)}, {})})}));
    ASSERT_EQ(read.windows.size(), 1u);
    EXPECT_EQ(read.windows[0].frame, (TRect{-far, -far, 0, 0}));
}

// Containers nested `depth` levels inside a workspace, a window innermost.
std::string Nested(int depth) {
    std::string text = R"({"type":"root","nodes":[{"type":"workspace","nodes":[)";
    // Each level opens an object and an array, so the JSON nests two deeper per level: 40 levels
    // make 80, plus four for the root and the workspace. Each "]}" closes one level again.
    for (int i = 0; i < depth; ++i) text += R"({"type":"con","nodes":[)";
    text += View(9, "inner", Rect(0, 0, 10, 10), 0, true).dump();
    for (int i = 0; i < depth; ++i) text += "]}";
    return text + "]}]}";
}

TEST(SwayTreeTest, ReadsSplitsNestedAsDeepAsLayoutsGoAndRefusesDeeperOnes) {
    SwayTree read = ReadSwayTree(Nested(40));
    ASSERT_EQ(read.windows.size(), 1u);
    EXPECT_EQ(read.windows[0].title, "inner");
    // Depth must be refused by a limit and not by running out of stack, which is what the largest
    // value would cause in a reader that recursed without one.
    for (int depth : {100, 3000, 100000}) {
        SCOPED_TRACE(depth);
        EXPECT_THROW(ReadSwayTree(Nested(depth)), desktop::x11::SwayTreeError);
    }
    // Depth in what is not read (a window's properties) counts the same.
    std::string deep_property = R"({"type":"root","marks":)" + std::string(100000, '[') + std::string(100000, ']') + "}";
    EXPECT_THROW(ReadSwayTree(deep_property), desktop::x11::SwayTreeError);
}

std::string ManyWindows(int count, std::size_t title_size) {
    std::string text = R"({"type":"root","nodes":[{"type":"workspace","nodes":[)";
    const std::string title(title_size, 'a');
    // Ids count up from 1, since 0 is refused, so an id also tells a window's position. The modulo
    // keeps x small however many windows are asked for.
    for (int i = 1; i <= count; ++i) {
        if (i > 1) text += ',';
        text += View(i, title, Rect(i % 1000, 0, 10, 10), 0, true).dump();
    }
    return text + "]}]}";
}

TEST(SwayTreeTest, KeepsAtMostTheWindowsADesktopHoldsAndTitlesOfAReadableLength) {
    // Both numbers are above their limits, so one reply tests the cut in the list and the cut in
    // each title.
    SwayTree read = ReadSwayTree(ManyWindows(3000, 2000));
    EXPECT_EQ(read.windows.size(), desktop::x11::kSwayMostWindows);
    EXPECT_EQ(read.windows_cut, 3000 - desktop::x11::kSwayMostWindows);
    // With ids counted from 1, the last window kept has an id equal to the number kept.
    EXPECT_EQ(read.windows.back().id, desktop::x11::kSwayMostWindows) << "the first ones are kept, in order";
    EXPECT_EQ(read.windows[0].title.size(), desktop::x11::kSwayLongestTitle);
    // A title is cut between characters, not inside one.
    std::string accents;
    // This character takes two bytes in UTF-8, so the title is 400 bytes long. The limit counts
    // bytes, and an even one ends on a whole character.
    for (int i = 0; i < 200; ++i) accents += "\xc3\xa9";
    SwayTree one = ReadSwayTree(Root({Output({Workspace("1", {View(1, accents, Rect(0, 0, 9, 9), 0, true)}, {})})}));
    ASSERT_EQ(one.windows.size(), 1u);
    EXPECT_EQ(one.windows[0].title, accents.substr(0, desktop::x11::kSwayLongestTitle));
}

// The growth of this process's peak resident memory while `work` runs, in a
// child so that earlier tests' peaks do not hide it.
long PeakGrowthKb(const std::function<void()>& work) {
    // VmHWM is the kernel's record of the highest resident size, in kB. It never falls as memory
    // is freed, so it also catches buffers that are gone by the time it is read. The result is -1
    // if the line is missing.
    auto peak_kb = [] {
        std::ifstream status("/proc/self/status");
        for (std::string line; std::getline(status, line);)
            if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
        return -1L;
    };
    int out[2];
    if (pipe(out) != 0) return -1;
    pid_t child = fork();
    if (child == 0) {
        // The child starts with the parent's memory, the reply text included, so only what the
        // work adds is counted.
        long before = peak_kb();
        work();
        long growth = peak_kb() - before;
        ssize_t ignored = write(out[1], &growth, sizeof growth);
        (void)ignored;
        // Ends the child at once, without running the rest of the tests or the parent's exit
        // handlers a second time.
        _exit(0);
    }
    // The parent must close its own write end, or the read below would wait forever if the child
    // died without writing. With it closed, that read returns 0 and the result is -1.
    close(out[1]);
    long growth = -1;
    if (read(out[0], &growth, sizeof growth) != sizeof growth) growth = -1;
    close(out[0]);
    // Collects the child so that it does not stay a zombie. Its exit status is not looked at; the
    // missing number already tells of a failure.
    waitpid(child, nullptr, 0);
    return growth;
}

TEST(SwayTreeTest, ReadingA60MbReplyCostsLittleMoreThanItsText) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "AddressSanitizer's own memory would be measured";
#endif
    // 60 MB of windows with long titles, and 60 MB of one title: what is
    // kept stays small, and nothing is built the size of the text.
    struct Case {
        const char* what;
        std::string reply;
        long most_kb;
    };
    // The one thing a JSON reader must hold whole is a value: a 60 MB title
    // costs two to three times its size while the reader's buffer for it
    // grows and it is handed over (which is why the socket takes no reply
    // near that size). Everything else stays below a few MB.
    std::vector<Case> cases;
    cases.push_back({"60 000 windows", ManyWindows(60000, 700), 8 * 1024});
    // 60 << 20 is 62914560 bytes. Three times that, divided by 1024, gives a bound of 184320 kB.
    const std::string title(60 << 20, 'x');
    cases.push_back({"one 60 MB title", R"({"type":"root","name":")" + title + "\"}", (3 * (60 << 20)) / 1024});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Makes sure the reply really is large, since a small growth would prove nothing for a
        // short text.
        ASSERT_GE(c.reply.size(), 40u << 20);
        long growth_kb = PeakGrowthKb([&] {
            SwayTree read = ReadSwayTree(c.reply);
            // This runs in the child, where a failed expectation would not reach the parent.
            // Exiting before the number is written makes the growth -1, which the check below
            // reports.
            if (read.windows.size() > desktop::x11::kSwayMostWindows) _exit(1);
        });
        ASSERT_GE(growth_kb, 0);
        EXPECT_LT(growth_kb, c.most_kb);
    }
}

}  // namespace
