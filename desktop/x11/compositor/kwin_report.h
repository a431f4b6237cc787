// What Quorvel's KWin script sends: a JSON text with the workspace's size
// and every normal window, bottom to top:
//   {"screen": {"width": 1024, "height": 768},
//    "windows": [{"id": "{uuid}", "x": 100, "y": 300, "width": 250,
//                 "height": 250, "title": "…", "shown": true, "x11": 0}]}
// Coordinates are KWin's logical ones.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/x11/compositor/compositor_window_source.h"

namespace desktop::x11 {

struct KWinReportedWindow {
    std::string key;          // KWin's own id of the window
    CompositorWindow window;  // id left 0; frame in KWin's coordinates
};

struct KWinReport {
    std::int32_t screen_width = 0;
    std::int32_t screen_height = 0;
    std::vector<KWinReportedWindow> windows;
};

// The report, or nullopt when the text is not one (bad JSON, a field
// missing or of the wrong type, an empty or negative size).
std::optional<KWinReport> ParseKWinReport(std::string_view text);

// Gives each of KWin's window ids a number of its own, never 0, kept while
// the window is reported; forgets the windows a report no longer holds.
class KWinWindowIds {
public:
    void Assign(std::vector<KWinReportedWindow>& windows);

private:
    std::map<std::string, std::uint64_t> ids_;
    std::uint64_t next_ = 1;
};

// The windows in the X screen's root coordinates. XWayland's root is the
// workspace itself when KWin scales X clients (its default), or the
// workspace times the output's scale when X clients scale themselves: the
// frames are multiplied by root / workspace, width and height each.
std::vector<CompositorWindow> ToRootCoordinates(const KWinReport& report, std::int32_t root_width,
                                                std::int32_t root_height);

}  // namespace desktop::x11
