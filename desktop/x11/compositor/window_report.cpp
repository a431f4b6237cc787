/*
 * Turns the JSON text a compositor reports into windows placed on the X root. ParseWindowReport
 * checks size and nesting before it parses, then yields either a whole report or nothing.
 * ReportedWindowIds then swaps the compositor's text keys for numbers that stay the same from one
 * report to the next, so one instance has to see the successive reports. ToRootCoordinates copies
 * the windows out with scaled frames, and the numbers come along only if Assign ran on the report
 * first.
 */
#include "desktop/x11/compositor/window_report.h"

#include <nlohmann/json.hpp>

namespace desktop::x11 {

namespace {

using nlohmann::json;

// Nullopt stands for a missing key, a fraction such as 100.0 and a value out of range alike.
std::optional<std::int32_t> Int(const json& object, const char* key) {
    auto found = object.find(key);
    if (found == object.end() || !found->is_number_integer()) return std::nullopt;
    const auto value = found->get<std::int64_t>();
    // A quarter of the 32-bit range leaves room for sums: x and width of at most 536870911 each
    // give a right edge that still fits.
    if (value < INT32_MIN / 4 || value > INT32_MAX / 4) return std::nullopt;
    return std::int32_t(value);
}

std::optional<ReportedWindow> ParseWindow(const json& item) {
    if (!item.is_object()) return std::nullopt;
    auto id = item.find("id");
    auto title = item.find("title");
    auto shown = item.find("shown");
    auto x11 = item.find("x11");
    const auto x = Int(item, "x"), y = Int(item, "y"), width = Int(item, "width"), height = Int(item, "height");
    if (id == item.end() || !id->is_string() || id->get_ref<const std::string&>().empty()) return std::nullopt;
    if (title == item.end() || !title->is_string() || shown == item.end() || !shown->is_boolean())
        return std::nullopt;
    if (!x || !y || !width || !height || *width < 0 || *height < 0) return std::nullopt;
    // The parser stores integers without a minus sign as unsigned, so a negative x11 is refused
    // here; 0 is accepted.
    if (x11 == item.end() || !x11->is_number_unsigned() || x11->get<std::uint64_t>() > UINT32_MAX)
        return std::nullopt;

    ReportedWindow reported;
    reported.key = id->get<std::string>();
    reported.window.frame = {*x, *y, *x + *width, *y + *height};
    reported.window.title = title->get<std::string>();
    reported.window.shown = shown->get<bool>();
    reported.window.x11_window = std::uint32_t(x11->get<std::uint64_t>());
    // Unlike the other fields this one is optional: absent or not a boolean, it counts as false.
    auto xwayland = item.find("xwayland");
    reported.window.xwayland = xwayland != item.end() && xwayland->is_boolean() && xwayland->get<bool>();
    return reported;
}

// Whether no array or object in the JSON text lies deeper than `most`
// (brackets inside strings do not count): checked before parsing, so that a
// hostile text costs no more than one pass over it.
bool NestedAtMost(std::string_view text, int most) {
    // Brackets are only counted, not paired; whether the text is JSON at all is left to the
    // parser.
    int depth = 0;
    bool in_string = false, escaped = false;
    for (const char c : text) {
        if (in_string) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > most) return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

}  // namespace

std::optional<WindowReport> ParseWindowReport(std::string_view text) {
    if (text.size() > kReportMostBytes || !NestedAtMost(text, kReportMostDepth)) return std::nullopt;
    const json root = json::parse(text, nullptr, /*allow_exceptions=*/false);
    // A failed parse gives a discarded value, which is no object either, so bad JSON ends here.
    if (!root.is_object()) return std::nullopt;
    auto screen = root.find("screen");
    auto windows = root.find("windows");
    if (screen == root.end() || !screen->is_object() || windows == root.end() || !windows->is_array())
        return std::nullopt;
    const auto width = Int(*screen, "width"), height = Int(*screen, "height");
    if (!width || !height || *width <= 0 || *height <= 0) return std::nullopt;

    WindowReport report;
    report.screen_width = *width;
    report.screen_height = *height;
    // Bottom to top: the topmost are kept.
    const std::size_t count = windows->size();
    // With 1003 windows, first is 3 and indexes 3 to 1002 are kept; the three skipped are not even
    // checked.
    const std::size_t first = count > kReportMostWindows ? count - kReportMostWindows : 0;
    report.cut = first > 0;
    report.windows.reserve(count - first);
    for (std::size_t i = first; i < count; ++i) {
        auto window = ParseWindow((*windows)[i]);
        // One malformed window refuses the whole report.
        if (!window) return std::nullopt;
        report.windows.push_back(std::move(*window));
    }
    return report;
}

// Reports holding a and b, then b and c, give 1 and 2, then 2 and 3; if a returns later it gets 4,
// since numbers are not reused.
void ReportedWindowIds::Assign(std::vector<ReportedWindow>& windows) {
    std::map<std::string, std::uint64_t> kept;
    for (auto& reported : windows) {
        // The 0 is a placeholder filled at once; a key repeated within the report finds its entry
        // and shares that number.
        auto [known, added] = kept.try_emplace(reported.key, 0);
        if (added) {
            auto before = ids_.find(reported.key);
            known->second = before != ids_.end() ? before->second : next_++;
        }
        reported.window.id = known->second;
    }
    ids_ = std::move(kept);
}

std::vector<CompositorWindow> ToRootCoordinates(const WindowReport& report, std::int32_t root_width,
                                                std::int32_t root_height) {
    // The product is taken in 64 bits because it can exceed 32. On a 1024 wide desktop with a 2048
    // wide root, 100 becomes 200. An unknown root size (0 or less) leaves values unscaled;
    // otherwise the report's size must not be 0, as it is the divisor.
    auto scale = [](std::int32_t value, std::int32_t root, std::int32_t workspace) {
        if (root <= 0 || root == workspace) return value;
        return std::int32_t(std::int64_t(value) * root / workspace);
    };
    std::vector<CompositorWindow> windows;
    windows.reserve(report.windows.size());
    for (const auto& reported : report.windows) {
        CompositorWindow window = reported.window;
        // f refers to the very frame assigned below, which works because all four edges are
        // computed before the assignment.
        const TRect& f = window.frame;
        window.frame = {
            scale(f.Left, root_width, report.screen_width), scale(f.Top, root_height, report.screen_height),
            scale(f.Right, root_width, report.screen_width), scale(f.Bottom, root_height, report.screen_height)};
        windows.push_back(std::move(window));
    }
    return windows;
}

}  // namespace desktop::x11
