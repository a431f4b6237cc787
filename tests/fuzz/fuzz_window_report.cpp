// Fuzz target for the window report of the KWin script and the GNOME Shell
// extension: any text is read or refused, and a report read maps to the
// root's coordinates without overflow (the sanitizers watch).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "desktop/x11/compositor/window_report.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace desktop::x11;
    const auto report = ParseWindowReport(std::string_view(reinterpret_cast<const char*>(data), size));
    if (report) {
        auto windows = report->windows;
        ReportedWindowIds ids;
        ids.Assign(windows);
        ToRootCoordinates(*report, 1024, 768);
        ToRootCoordinates(*report, 7680, 4320);
    }
    return 0;
}
