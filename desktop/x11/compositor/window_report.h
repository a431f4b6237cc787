// What Quorvel's KWin script and its GNOME Shell extension send: a JSON
// text with the desktop's size and every normal window, bottom to top:
//   {"screen": {"width": 1024, "height": 768},
//    "windows": [{"id": "{uuid}", "x": 100, "y": 300, "width": 250,
//                 "height": 250, "title": "…", "shown": true, "x11": 0}]}
// Coordinates are the compositor's own (KWin's logical ones, mutter's
// stage).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/x11/compositor/compositor_window_source.h"

namespace desktop::x11 {

struct ReportedWindow {
    std::string key;          // the compositor's own id of the window
    CompositorWindow window;  // id left 0; frame in the compositor's coordinates
};

// What one report may cost. A real one is some 150 bytes a window and two
// levels deep; more windows than any desktop has are cut to the topmost.
inline constexpr std::size_t kReportMostBytes = 1 << 20;
inline constexpr std::size_t kReportMostWindows = 1000;
inline constexpr int kReportMostDepth = 8;

struct WindowReport {
    std::int32_t screen_width = 0;
    std::int32_t screen_height = 0;
    std::vector<ReportedWindow> windows;
    // Windows below the topmost kReportMostWindows were left out.
    bool cut = false;
};

// The report, or nullopt when the text is not one (bad JSON, a field
// missing or of the wrong type, an empty or negative size) or costs more
// than a report may: over kReportMostBytes, or nested deeper than
// kReportMostDepth.
std::optional<WindowReport> ParseWindowReport(std::string_view text);

// Gives each of the compositor's window ids a number of its own, never 0, kept while
// the window is reported; forgets the windows a report no longer holds.
class ReportedWindowIds {
public:
    void Assign(std::vector<ReportedWindow>& windows);

private:
    std::map<std::string, std::uint64_t> ids_;
    std::uint64_t next_ = 1;
};

// The windows in the X screen's root coordinates. XWayland's root is the
// compositor's desktop itself where the compositor scales X clients (KWin's
// default), or the desktop times the output's scale where X clients scale
// themselves: the frames are multiplied by root / desktop, width and height
// each.
std::vector<CompositorWindow> ToRootCoordinates(const WindowReport& report, std::int32_t root_width,
                                                std::int32_t root_height);

}  // namespace desktop::x11
