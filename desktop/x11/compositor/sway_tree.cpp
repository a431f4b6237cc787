/*
 * Flattens sway's nested JSON tree into one list in stacking order. A recursive walk visits a
 * node's tiled children before its floating ones, turns each window node into a CompositorWindow
 * and descends no further there. Fullscreen windows gather in a separate list that is appended
 * last, which puts them on top.
 */
#include "desktop/x11/compositor/sway_tree.h"

#include <nlohmann/json.hpp>

namespace desktop::x11 {

namespace {

using nlohmann::json;

// Split containers are of type "con" too; the pid is what tells a real window from them.
bool IsWindow(const json& node) {
    const std::string& type = node.at("type").get_ref<const std::string&>();
    return (type == "con" || type == "floating_con") && node.contains("pid");
}

CompositorWindow WindowOf(const json& node) {
    const json& rect = node.at("rect");
    const std::int32_t x = rect.at("x"), y = rect.at("y");
    const std::int32_t width = rect.at("width"), height = rect.at("height");
    const std::int32_t title_bar = node.at("deco_rect").at("height");
    CompositorWindow window;
    window.id = node.at("id");
    // The rect leaves out the title bar: y 50, height 300 and a bar of 20 give a top of 30 and a
    // bottom of 350.
    window.frame = TRect{x, y - title_bar, x + width, y + height};
    const json& name = node.value("name", json());
    if (name.is_string()) window.title = name.get<std::string>();
    window.shown = node.value("visible", false);
    const json& x11 = node.value("window", json());
    if (node.value("shell", "") == "xwayland" && x11.is_number_integer() && x11.get<std::int64_t>() > 0)
        window.x11_window = x11.get<std::uint32_t>();
    return window;
}

// The windows inside a container, in order; fullscreen ones are set aside.
void CollectWindows(const json& node, bool floating, SwayTree& tree, std::vector<CompositorWindow>& fullscreen) {
    if (IsWindow(node)) {
        CompositorWindow window = WindowOf(node);
        // The floating flag is passed down unchanged, so windows nested in a floating container
        // count as floating too; hidden ones do not set the tree's flag.
        if (floating && window.shown) tree.floating_window_shown = true;
        (node.value("fullscreen_mode", 0) != 0 ? fullscreen : tree.windows).push_back(std::move(window));
        return;
    }
    for (const json& child : node.value("nodes", json::array())) CollectWindows(child, floating, tree, fullscreen);
    for (const json& child : node.value("floating_nodes", json::array()))
        CollectWindows(child, true, tree, fullscreen);
}

}  // namespace

SwayTree ReadSwayTree(const json& root) {
    SwayTree tree;
    std::vector<CompositorWindow> fullscreen;
    // Each workspace's tiled windows lie below its floating ones, and
    // workspaces of different outputs do not overlap: one walk in the
    // tree's order gives the stacking order.
    CollectWindows(root, false, tree, fullscreen);
    tree.windows.insert(tree.windows.end(), fullscreen.begin(), fullscreen.end());
    return tree;
}

SwayTree ReadSwayTree(const std::string& reply) { return ReadSwayTree(json::parse(reply)); }

}  // namespace desktop::x11
