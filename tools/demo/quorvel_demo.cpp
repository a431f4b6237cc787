// Draws the cow's story as an animated GIF: the real engine and host on an
// in-memory desktop with a few windows (scripts/make-demo.sh makes
// docs/demo.gif with it).
//
//   quorvel-demo [--seed N] [--scale N] [--steps] OUTPUT.gif
//
// Without --seed the draws tell the README's story; a seed gives another.
// --scale enlarges every pixel (2 by default); --steps lists every step of
// every cow on standard error.
#include <algorithm>
#include <charconv>
#include <optional>
#include <cstdio>
#include <exception>
#include <string>

#include "tools/demo/demo_story.h"
#include "tools/demo/gif_writer.h"

namespace {

int Usage() {
    std::fputs("usage: quorvel-demo [--seed N] [--scale N] [--steps] OUTPUT.gif\n", stderr);
    return 2;
}

void ListSteps(const demo::StoryRecord& record) {
    for (std::size_t cow = 0; cow < record.steps.size(); ++cow)
        for (const demo::CowStep& s : record.steps[cow])
            std::fprintf(stderr, "cow=%zu ms=%lld frame=%d x=%d y=%d place=%d mirrored=%d action=%s\n", cow,
                         static_cast<long long>(s.ms), s.frame, s.position.X, s.position.Y, s.place,
                         int(s.mirrored), s.action.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    std::optional<std::uint32_t> seed;
    bool steps = false;
    int scale = 2;  // the engine's pixels are small on today's screens
    std::string output;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--seed" || arg == "--scale") && i + 1 < argc) {
            const std::string value = argv[++i];
            std::uint32_t n = 0;
            const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), n);
            if (error != std::errc() || end != value.data() + value.size()) return Usage();
            if (arg == "--seed")
                seed = n;
            else
                scale = int(std::min<std::uint32_t>(n, 100));
        } else if (arg == "--steps") {
            steps = true;
        } else if (output.empty() && !arg.starts_with("-")) {
            output = arg;
        } else {
            return Usage();
        }
    }
    if (output.empty()) return Usage();
    try {
        const demo::Story story = seed ? demo::SeededStory(*seed) : demo::DefaultStory();
        const demo::StoryRecord record = demo::RunStory(story);
        if (steps) ListSteps(record);
        for (const std::string& error : record.errors)
            std::fprintf(stderr, "quorvel-demo: the cow failed: %s\n", error.c_str());
        std::vector<demo::GifPicture> pictures;
        for (const demo::DemoFrame& frame : record.frames) pictures.push_back({&frame.image, frame.delayMs});
        demo::WriteGif(output, pictures, scale);
        std::printf("wrote %s: %zu frames, %.1f s\n", output.c_str(), record.frames.size(),
                    double(story.endMs) / 1000);
        return record.errors.empty() ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quorvel-demo: %s\n", e.what());
        return 1;
    }
}
