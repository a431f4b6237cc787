// Fuzz target for sway's tree: any reply is read or refused with
// SwayTreeError, in time and memory bounded by its size, and what is read
// holds to the reader's bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "desktop/x11/compositor/sway_tree.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace desktop::x11;
    const std::string reply(reinterpret_cast<const char*>(data), size);
    try {
        const SwayTree tree = ReadSwayTree(reply);
        if (tree.windows.size() > kSwayMostWindows) std::abort();
        for (const CompositorWindow& window : tree.windows)
            if (window.id == 0 || window.frame.Right < window.frame.Left || window.frame.Bottom < window.frame.Top ||
                window.title.size() > kSwayLongestTitle)
                std::abort();
    } catch (const SwayTreeError&) {
    }
    return 0;
}
