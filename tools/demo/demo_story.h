// The demo's story: the real engine and the real host (TForm1 with its
// scripts) run on in-memory desktops with a manual clock, and every step is
// rendered into a picture of the whole scene (windows and cows).
//
// Each cow lives on a desktop of its own, because the engine's step table
// and its application hook exist once per process; each desktop shows the
// other cows as windows titled "Quorvel", kept where the other cow's form
// is, the way the X11 platform sees another cow's window.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "desktop/bitmap.h"
#include "desktop/region.h"
#include "desktop/types.h"

namespace demo {

// A window of another program in the scene.
struct SceneWindow {
    desktop::TRect rect;
    std::string title;
    std::int64_t closesAtMs = -1;  // -1: stays open
};

// How a cow's random draws are answered.
struct CowDraws {
    std::int32_t respawn = 0;           // the draw that places the cow on the top edge
    std::vector<std::int32_t> actions;  // the draws that choose its actions (0..9), in order;
                                        // a walk (0) once they are used up
};

struct CowEntry {
    std::int64_t entersAtMs = 0;
    CowDraws draws;
};

struct Story {
    std::int32_t screenWidth = 0;
    std::int32_t screenHeight = 0;
    std::vector<SceneWindow> windows;  // bottom first
    std::vector<CowEntry> cows;
    std::int64_t endMs = 0;
    std::optional<std::uint32_t> seed;  // set: every draw comes from this seed instead
};

// The story of the README: a cow falls in, lands on a window, walks, turns
// at its end, moos, meets a second cow walking the other way, and both fall
// when the window under them closes.
Story DefaultStory();
// The same scene with the draws taken from a seed: another story.
Story SeededStory(std::uint32_t seed);

// One step of one cow, as the engine left it.
struct CowStep {
    std::int64_t ms = 0;
    std::int32_t frame = 0;
    desktop::TPoint position;  // the anchor point: where the feet are
    std::uint8_t place = 0;
    bool mirrored = false;
    std::string action;
};

// A cow as drawn in one picture: its form's rectangle, shape and bitmap.
struct CowPicture {
    desktop::TRect rect;
    std::optional<desktop::Region> shape;  // none: the whole rectangle
    desktop::Bitmap drawn;
    std::int32_t frame = 0;
};

// One picture of the scene, shown from ms for delayMs.
struct DemoFrame {
    std::int64_t ms = 0;
    std::int64_t delayMs = 0;
    desktop::Bitmap image;
    std::vector<CowPicture> cows;  // the cows on the desktop at that moment
};

struct StoryRecord {
    std::vector<DemoFrame> frames;
    std::vector<std::vector<CowStep>> steps;  // per cow, every tick
    std::vector<int> meetings;                // per cow, meet messages acted on
    std::vector<int> moos;                    // per cow, sounds played
    std::vector<std::string> errors;          // shown by the default handling
};

// Consecutive pictures are at least this far apart: a GIF viewer shows
// shorter delays as 100 ms. A step that comes sooner replaces the picture
// before it.
constexpr std::int64_t kMinFrameMs = 20;

StoryRecord RunStory(const Story& story);

}  // namespace demo
