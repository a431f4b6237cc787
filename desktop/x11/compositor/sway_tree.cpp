/*
 * Turns sway's JSON tree into a flat list of windows, bottom to top, in one pass over the text.
 * The parser calls TreeReader for each value: levels_ tracks what every open object or array is,
 * containers_ holds the fields of every open container. When a container closes, it becomes one
 * window or hands the windows found inside it to its parent, and the root's closing fills tree_. A
 * callback that returns false stops the parse, and ReadSwayTree throws the reason kept in error_.
 */
#include "desktop/x11/compositor/sway_tree.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include <nlohmann/json.hpp>

namespace desktop::x11 {

namespace {

using nlohmann::json;

// A number that is no integer, or too large for one: every range check
// refuses it.
constexpr std::int64_t kNoInteger = std::numeric_limits<std::int64_t>::max();

// One window found, and how it lies.
struct Found {
    CompositorWindow window;
    bool fullscreen = false;
    // Set once any container around the window, or the window itself, sits in a floating_nodes
    // array.
    bool floating = false;
};

// What a container (the root, or an element of a nodes or floating_nodes
// array) has said so far, and the windows found inside it, in order.
struct Container {
    std::optional<std::string> type;
    // Set by any plain value under the key, null included; only the key's presence counts.
    bool has_pid = false;
    // Unset means the field never came, which differs from zero: a title bar of height 0 is valid,
    // a missing one is refused for a window.
    std::optional<std::int64_t> id, x, y, width, height, title_bar, x11_window;
    std::int64_t fullscreen_mode = 0;
    std::string title;
    bool visible = false;
    bool xwayland = false;
    // Kept apart so that floating windows end up above tiled ones whichever array comes first in
    // the text.
    std::vector<Found> tiled, floating;
};

// What an open JSON object or array is to the reader.
enum class Level { Container, Rect, DecoRect, Nodes, FloatingNodes, Other };

// One value that is neither object nor array.
struct Scalar {
    enum Kind { kNull, kBoolean, kInteger, kString } kind = kNull;
    bool boolean = false;
    std::int64_t integer = 0;
    // Points at the parser's own string, so it holds only during the callback; what is kept must
    // be copied.
    const std::string* text = nullptr;
};

bool InRange(std::int64_t value, std::int64_t lowest, std::int64_t highest) {
    return value >= lowest && value <= highest;
}

// title[cut] is the first byte dropped. While it is a UTF-8 continuation byte the cut moves back,
// so no character is split: a two-byte character at bytes 255 and 256 moves the cut from 256 to
// 255 and is left out whole.
std::string CutTitle(const std::string& title) {
    if (title.size() <= kSwayLongestTitle) return title;
    std::size_t cut = kSwayLongestTitle;
    while (cut > 0 && (static_cast<unsigned char>(title[cut]) & 0xC0) == 0x80) --cut;
    return title.substr(0, cut);
}

// Reads the tree as a stream of JSON events: a stack of what is open, one
// Container per open container holding only the fields a window needs, so
// memory follows the nesting and the windows kept, never the text.
class TreeReader : public nlohmann::json_sax<json> {
public:
    SwayTree Take() { return std::move(tree_); }
    const std::string& Error() const { return error_; }

    bool null() override { return Value(Scalar{}); }
    bool boolean(bool value) override { return Value({Scalar::kBoolean, value}); }
    bool number_integer(number_integer_t value) override { return Value({Scalar::kInteger, false, value}); }
    // The parser reports integers without a minus sign here and negative ones through
    // number_integer, so ordinary coordinates arrive by both ways.
    bool number_unsigned(number_unsigned_t value) override {
        const bool fits = value <= number_unsigned_t(std::numeric_limits<std::int64_t>::max());
        return Value({Scalar::kInteger, false, fits ? std::int64_t(value) : kNoInteger});
    }
    bool number_float(number_float_t value, const string_t&) override {
        // 800.0 is taken as 800, while 800.5 becomes kNoInteger. The bound keeps the cast within
        // 64 bits.
        const bool integral = std::isfinite(value) && std::trunc(value) == value && std::fabs(value) < 0x1p62;
        return Value({Scalar::kInteger, false, integral ? std::int64_t(value) : kNoInteger});
    }
    bool string(string_t& value) override { return Value({Scalar::kString, false, 0, &value}); }
    bool binary(binary_t&) override { return Fail("binary data in the tree"); }

    bool key(string_t& name) override {
        Level level = levels_.back().level;
        if (level == Level::Container || level == Level::Rect || level == Level::DecoRect)
            levels_.back().key = name;
        return true;
    }

    // Only the root and the elements of nodes arrays open a Container. An object under a key other
    // than the two rects is Other, and everything inside it is passed over, even a key named like
    // one of ours.
    bool start_object(std::size_t) override {
        if (levels_.size() >= kSwayDeepestNesting) return Fail("the tree is nested too deep");
        Level level = Level::Other;
        if (levels_.empty() || InNodes()) {
            level = Level::Container;
            containers_.emplace_back();
        } else if (levels_.back().level == Level::Container) {
            const std::string& key = levels_.back().key;
            if (key == "rect") level = Level::Rect;
            if (key == "deco_rect") level = Level::DecoRect;
        }
        levels_.push_back({level, {}});
        return true;
    }
    bool end_object() override {
        const Level level = levels_.back().level;
        // Popped first, so that levels_.back() below is the array this container sits in.
        levels_.pop_back();
        if (level != Level::Container) return true;
        Container container = std::move(containers_.back());
        containers_.pop_back();
        std::vector<Found> found;
        if (!Close(container, found)) return false;
        if (containers_.empty()) return Finish(found);
        const bool floating = levels_.back().level == Level::FloatingNodes;
        std::vector<Found>& into = floating ? containers_.back().floating : containers_.back().tiled;
        for (Found& window : found) {
            // The mark is never taken back: a window tiled inside a floating container stays
            // floating on its way up to the root.
            window.floating = window.floating || floating;
            into.push_back(std::move(window));
        }
        return true;
    }

    bool start_array(std::size_t) override {
        if (levels_.empty()) return Fail("the tree is no JSON object");
        if (levels_.size() >= kSwayDeepestNesting) return Fail("the tree is nested too deep");
        if (InNodes()) return Fail("a node that is no JSON object");
        Level level = Level::Other;
        if (levels_.back().level == Level::Container) {
            const std::string& key = levels_.back().key;
            if (key == "nodes") level = Level::Nodes;
            if (key == "floating_nodes") level = Level::FloatingNodes;
        }
        levels_.push_back({level, {}});
        return true;
    }
    bool end_array() override {
        levels_.pop_back();
        return true;
    }

    bool parse_error(std::size_t position, const std::string&, const json::exception& error) override {
        return Fail("no JSON at byte " + std::to_string(position) + ": " + error.what());
    }

private:
    struct Open {
        Level level;
        std::string key;  // of the value that comes next (containers and rects only)
    };

    bool InNodes() const {
        return !levels_.empty() &&
               (levels_.back().level == Level::Nodes || levels_.back().level == Level::FloatingNodes);
    }

    // Returns false so that a callback can return it directly and stop the parser; the first
    // reason is the one kept.
    bool Fail(std::string why) {
        if (error_.empty()) error_ = std::move(why);
        return false;
    }

    // A rect's numbers go to containers_.back(), which is the container the rect belongs to,
    // because no container can open inside a rect.
    bool Value(const Scalar& value) {
        if (levels_.empty()) return Fail("the tree is no JSON object");
        const Open& open = levels_.back();
        switch (open.level) {
            case Level::Container: ContainerField(open.key, value, containers_.back()); return true;
            case Level::Rect: RectField(open.key, value, containers_.back()); return true;
            case Level::DecoRect:
                if (open.key == "height" && value.kind == Scalar::kInteger) containers_.back().title_bar = value.integer;
                return true;
            case Level::Nodes:
            case Level::FloatingNodes: return Fail("a node that is no JSON object");
            case Level::Other: return true;
        }
        return true;
    }

    // Keys may come in any order, and a repeated key overwrites the earlier value. A value of the
    // wrong kind leaves id, title or type as it was, but turns visible and xwayland off.
    static void ContainerField(const std::string& key, const Scalar& value, Container& container) {
        const bool integer = value.kind == Scalar::kInteger, text = value.kind == Scalar::kString;
        if (key == "pid") container.has_pid = true;
        if (key == "type" && text) container.type = *value.text;
        if (key == "id" && integer) container.id = value.integer;
        if (key == "name" && text) container.title = CutTitle(*value.text);
        if (key == "visible") container.visible = value.kind == Scalar::kBoolean && value.boolean;
        if (key == "shell") container.xwayland = text && *value.text == "xwayland";
        if (key == "window" && integer) container.x11_window = value.integer;
        if (key == "fullscreen_mode" && integer) container.fullscreen_mode = value.integer;
    }

    static void RectField(const std::string& key, const Scalar& value, Container& container) {
        if (value.kind != Scalar::kInteger) return;
        if (key == "x") container.x = value.integer;
        if (key == "y") container.y = value.integer;
        if (key == "width") container.width = value.integer;
        if (key == "height") container.height = value.integer;
    }

    // The windows a container stands for: itself when it is one (what it
    // holds is not listed), else those found inside it.
    bool Close(Container& container, std::vector<Found>& found) {
        if (!container.type) return Fail("a node without a type");
        // Workspaces, outputs and split containers have no pid and so only pass on what they hold.
        const bool window = (*container.type == "con" || *container.type == "floating_con") && container.has_pid;
        if (!window) {
            found = std::move(container.tiled);
            for (Found& inside : container.floating) found.push_back(std::move(inside));
            return true;
        }
        // Windows inside a window were counted when they closed but are now discarded, so they
        // give their places back: with 5 counted and 2 of them inside, the count falls to 3 and
        // this window makes it 4.
        windows_ -= container.tiled.size() + container.floating.size();
        if (windows_ >= kSwayMostWindows) {
            // Too many windows do not refuse the tree: the rest is still read, and the ones left
            // out are counted.
            ++tree_.windows_cut;
            return true;
        }
        Found one;
        if (!WindowOf(container, one.window)) return false;
        one.fullscreen = container.fullscreen_mode != 0;
        found.push_back(std::move(one));
        ++windows_;
        return true;
    }

    bool WindowOf(const Container& node, CompositorWindow& window) {
        // Only windows must have these fields; other containers may lack them.
        if (!node.id || !node.x || !node.y || !node.width || !node.height || !node.title_bar)
            return Fail("a window without its id, rect or deco_rect");
        const std::int64_t far = kSwayFarthestPixel;
        // The upper bound shuts out kNoInteger, the mark of a number that did not fit.
        if (!InRange(*node.id, 1, kNoInteger - 1)) return Fail("a window's id is out of range");
        if (!InRange(*node.x, -far, far) || !InRange(*node.y, -far, far) || !InRange(*node.width, 0, far) ||
            !InRange(*node.height, 0, far) || !InRange(*node.title_bar, 0, far))
            return Fail("a window's rect is out of range");
        window.id = std::uint64_t(*node.id);
        // The range checks come first because they keep these sums within 32 bits: at most 2^24 +
        // 2^24 = 2^25. A rect at 10,30 of 800 by 570 under a title bar of 25 gives the edges 10,
        // 5, 810 and 600.
        window.frame = TRect{std::int32_t(*node.x), std::int32_t(*node.y - *node.title_bar),
                             std::int32_t(*node.x + *node.width), std::int32_t(*node.y + *node.height)};
        window.title = node.title;
        window.shown = node.visible;
        // An X11 id out of range does not refuse the tree; the window is listed without it.
        if (node.xwayland && node.x11_window && InRange(*node.x11_window, 1, std::numeric_limits<std::uint32_t>::max()))
            window.x11_window = std::uint32_t(*node.x11_window);
        return true;
    }

    // The whole tree is read: fullscreen windows go on top.
    bool Finish(std::vector<Found>& found) {
        // Fullscreen windows of the whole tree are set aside and appended last, in the order they
        // were found.
        std::vector<CompositorWindow> fullscreen;
        for (Found& window : found) {
            if (window.floating && window.window.shown) tree_.floating_window_shown = true;
            (window.fullscreen ? fullscreen : tree_.windows).push_back(std::move(window.window));
        }
        for (CompositorWindow& window : fullscreen) tree_.windows.push_back(std::move(window));
        return true;
    }

    std::vector<Open> levels_;
    std::vector<Container> containers_;
    // Windows now held in all the lists together, so that the limit applies to the whole tree and
    // not to each container.
    std::size_t windows_ = 0;
    SwayTree tree_;
    std::string error_;
};

}  // namespace

SwayTree ReadSwayTree(const std::string& reply) {
    TreeReader reader;
    // The parser wants the whole text to be one JSON value, so anything but white space after the
    // root is an error too.
    if (!json::sax_parse(reply, &reader)) throw SwayTreeError(reader.Error());
    return reader.Take();
}

// Written out as text and read again, so that a parsed document passes the same checks and limits
// as a reply.
SwayTree ReadSwayTree(const json& tree) { return ReadSwayTree(tree.dump()); }

}  // namespace desktop::x11
