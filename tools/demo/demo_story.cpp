/*
 * Plays a story in fixed time slices and returns its pictures, steps and totals. At the start of a
 * slice due windows close and due cows enter; then each cow's desktop advances in turn, and a
 * picture is taken if the scene changed. Every cow has its own desktop and clock, so the others
 * are copied into it as windows before it advances. The engine's process-wide state is swapped in
 * around each piece of work on a cow and saved again afterwards.
 */
#include "tools/demo/demo_story.h"

#include <algorithm>
#include <array>
#include <memory>
#include <random>

#include "app/F_Ruziz.h"
#include "app/resources/builtin_resources.h"
#include "desktop/sim/sim_desktop.h"
#include "tools/demo/scene_painter.h"

namespace demo {

namespace {

// The clock advances in slices this long; every interval of the cow's
// scripts is a multiple of it at the default speed.
constexpr std::int64_t kSliceMs = 10;

// The draw that keeps a walk looping (Random(20) >= 3 loops back).
constexpr std::int32_t kKeepLooping = 19;

// The engine's state that exists once per process: each cow keeps its own
// copy, loaded while its desktop runs.
using EngineShared = zscreenmate::TZSharedSteps;

// Copies a cow's state into the process-wide slot and back again when the scope ends. Scopes of
// two cows must not nest: the inner one would leave its state in the slot, and the outer one would
// save that as its own.
class LoadedShared {
public:
    explicit LoadedShared(EngineShared& mine) : mine_(mine) { zscreenmate::SharedSteps() = mine; }
    ~LoadedShared() { mine_ = zscreenmate::SharedSteps(); }
    LoadedShared(const LoadedShared&) = delete;
    LoadedShared& operator=(const LoadedShared&) = delete;

private:
    EngineShared& mine_;
};

// Must stay at one address, since the scripted draws and the form's callbacks keep pointers to it.
// It also refers to its entry in the story, which has to outlive it.
struct Cow {
    Cow(const Story& story, const CowEntry& cowEntry, std::size_t index)
        : desk(story.screenWidth, story.screenHeight), entry(cowEntry) {
        if (story.seed) {
            // Each cow gets its own generator, so its draws don't depend on how often another cow
            // draws. Seed 1 gives 7919 for cow 0 and 7920 for cow 1; seed 2 starts at 15838.
            std::mt19937 random(*story.seed * 7919u + std::uint32_t(index));
            desk.drawFor = [random](std::int32_t n) mutable {
                return std::uniform_int_distribution<std::int32_t>(0, n - 1)(random);
            };
        } else {
            // The range n tells which draw is being asked for. With actions {0, 8, 0}, draws of 10
            // give 0, 8, 0 and then 0 from there on. The first draw of another range gives the
            // entry's respawn value, later ones half the range, such as 280 for 560.
            desk.drawFor = [this, next = std::size_t(0), respawned = false](std::int32_t n) mutable {
                if (n == 20) return kKeepLooping;
                if (n == 10)
                    return next < this->entry.draws.actions.size() ? this->entry.draws.actions[next++] : 0;
                if (respawned) return n / 2;  // a cow that walked off the screen comes back in the middle
                respawned = true;
                return this->entry.draws.respawn;
            };
        }
    }

    desktop::sim::SimDesktop desk;
    const CowEntry& entry;
    quorvel::BuiltinResources resources;
    // Built from desk and resources, so both must be declared before it. The forms below are
    // destroyed before all three.
    desktop::Desktop view = desk.View(resources);
    std::unique_ptr<desktop::sim::SimForm> form;
    std::unique_ptr<quorvel::TForm1> form1;
    EngineShared shared;
    std::vector<desktop::WindowHandle> sceneHandles;  // by the story's window index
    std::vector<desktop::WindowHandle> otherCows;     // by cow index; kNoWindow for itself
    bool ticked = false;
    int meetings = 0;
};

desktop::sim::SimWindow OtherProgramWindow(desktop::TRect rect, const std::string& title) {
    desktop::sim::SimWindow window;
    window.rect = rect;
    window.title = title;
    return window;
}

// Reads the process-wide step table, so the cow's state must be loaded when this is called. The
// clamp keeps the index inside the table whatever FStep holds.
CowStep StepOf(const Cow& cow) {
    const auto mate = cow.form1->zsmMAIN.State();
    const auto step = std::size_t(std::clamp(mate.FStep, 0, zscreenmate::kActionFrameCount - 1));
    return {cow.desk.Now(), zscreenmate::SharedSteps().ActionFrames[step].Frame,
            mate.FPosition, mate.FPlace,
            mate.FMirrored, mate.FActionText};
}

class StoryRunner {
public:
    explicit StoryRunner(const Story& story) : story_(story) {
        record_.steps.resize(story.cows.size());
        for (std::size_t i = 0; i < story.cows.size(); ++i) {
            cows_.push_back(std::make_unique<Cow>(story, story.cows[i], i));
            Cow& cow = *cows_.back();
            for (const SceneWindow& w : story.windows)
                cow.sceneHandles.push_back(cow.desk.AddWindow(OtherProgramWindow(w.rect, w.title)));
            cow.otherCows.assign(story.cows.size(), desktop::kNoWindow);
        }
    }

    // With endMs 28000 the last slice ends at 27990. Closings and entries due at that moment are
    // still handled before the loop stops. Call it once, because the record is moved out.
    StoryRecord Run() {
        for (std::int64_t now = 0;; now += kSliceMs) {
            const bool closed = CloseWindowsDue(now);
            const bool entered = EnterCowsDue(now);
            if (now == 0 || closed || entered) Capture(now);
            if (now + kSliceMs >= story_.endMs) break;
            bool stepped = false;
            // The |= doesn't short-circuit, so every cow advances even after one has stepped. A
            // cow sees those before it already in the new slice and those after it still in the
            // previous one.
            for (std::size_t i = 0; i < cows_.size(); ++i) stepped |= AdvanceCow(i, now + kSliceMs);
            if (stepped) Capture(now + kSliceMs);
        }
        Finish();
        return std::move(record_);
    }

private:
    bool CloseWindowsDue(std::int64_t now) {
        bool closed = false;
        for (std::size_t w = 0; w < story_.windows.size(); ++w) {
            // Times are compared for equality, so a closing time must be a multiple of kSliceMs or
            // it is passed over. The -1 of a window that stays open never matches, as now starts
            // at 0.
            if (story_.windows[w].closesAtMs != now) continue;
            for (auto& cow : cows_) cow->desk.RemoveWindow(cow->sceneHandles[w]);
            closed = true;
        }
        return closed;
    }

    bool EnterCowsDue(std::int64_t now) {
        bool entered = false;
        for (auto& cow : cows_) {
            if (cow->entry.entersAtMs != now || cow->form1) continue;
            cow->desk.Advance(now - cow->desk.Now());
            // Loaded before the form is built, so that what its construction and first frame
            // change in the shared state ends up in this cow's copy.
            LoadedShared loaded(cow->shared);
            cow->form = cow->desk.CreateForm(quorvel::TForm1::kCaption);
            cow->form1 = std::make_unique<quorvel::TForm1>(cow->view, cow->desk, *cow->form);
            auto& mate = cow->form1->zsmMAIN;
            Cow* self = cow.get();
            mate.OnTick = [self] { self->ticked = true; };
            mate.OnMeetMessage = [self](const desktop::TMsg&, bool handled) { self->meetings += handled; };
            // Shown at once, as the program does, instead of after the first tick.
            mate.ShowFrame(zscreenmate::SharedSteps().ActionFrames[std::size_t(mate.State().FStep)].Frame);
            entered = true;
        }
        return entered;
    }

    // Shows every other cow to this one as a window titled like it.
    void MirrorOtherCows(Cow& cow) {
        for (std::size_t j = 0; j < cows_.size(); ++j) {
            const Cow& other = *cows_[j];
            if (&other == &cow || !other.form) continue;
            // The window is added the first time the other cow is seen; after that the same handle
            // is reused and only its place, shape and visibility are updated.
            if (cow.otherCows[j] == desktop::kNoWindow)
                cow.otherCows[j] =
                    cow.desk.AddWindow(OtherProgramWindow(other.form->Rect(), quorvel::TForm1::kCaption));
            auto& window = cow.desk.Window(cow.otherCows[j]);
            window.rect = other.form->Rect();
            window.shape = other.form->shape;
            window.visible = other.form->Visible();
        }
    }

    // Runs one cow's desktop up to until; true when the cow took a step.
    bool AdvanceCow(std::size_t index, std::int64_t until) {
        Cow& cow = *cows_[index];
        if (!cow.form1) {
            // A cow that hasn't entered still has its clock moved on, which keeps all desktops at
            // the same time.
            cow.desk.Advance(until - cow.desk.Now());
            return false;
        }
        MirrorOtherCows(cow);
        // OnTick only sets the flag, so it is cleared for each slice. It can't count: two ticks in
        // one slice would be recorded as one step.
        cow.ticked = false;
        LoadedShared loaded(cow.shared);
        cow.desk.Advance(until - cow.desk.Now());
        if (cow.ticked) record_.steps[index].push_back(StepOf(cow));
        return cow.ticked;
    }

    void Capture(std::int64_t ms) {
        DemoFrame frame;
        frame.ms = ms;
        std::vector<const SceneWindow*> open;
        for (const SceneWindow& w : story_.windows)
            if (w.closesAtMs < 0 || ms < w.closesAtMs) open.push_back(&w);
        for (std::size_t i = 0; i < cows_.size(); ++i) {
            const Cow& cow = *cows_[i];
            if (!cow.form || !cow.form->Visible()) continue;
            const auto& mate = cow.form1->zsmMAIN;
            // Scoped to one pass of the loop, so this cow's state is saved before the next one's
            // is loaded.
            LoadedShared loaded(cows_[i]->shared);
            const auto step = std::size_t(std::clamp(mate.State().FStep, 0, zscreenmate::kActionFrameCount - 1));
            frame.cows.push_back({cow.form->Rect(), cow.form->shape, cow.form->drawn,
                                  zscreenmate::SharedSteps().ActionFrames[step].Frame});
        }
        frame.image = PaintScene(story_.screenWidth, story_.screenHeight, open, frame.cows);
        auto& frames = record_.frames;
        // Pictures at 100 and 110 leave only the one at 110. This also drops a step's picture when
        // a window closes or a cow enters at the same moment. The first picture is never replaced,
        // so the record still begins at 0.
        if (frames.size() > 1 && ms - frames.back().ms < kMinFrameMs) frames.pop_back();
        frames.push_back(std::move(frame));
    }

    // Each picture lasts until the next and the last until endMs: times 0, 100 and 250 with an end
    // of 400 give delays of 100, 150 and 150. Errors are grouped by cow, not ordered by time.
    void Finish() {
        auto& frames = record_.frames;
        for (std::size_t i = 0; i < frames.size(); ++i)
            frames[i].delayMs = (i + 1 < frames.size() ? frames[i + 1].ms : story_.endMs) - frames[i].ms;
        for (const auto& cow : cows_) {
            record_.meetings.push_back(cow->meetings);
            record_.moos.push_back(int(cow->desk.sounds.size()));
            record_.errors.insert(record_.errors.end(), cow->desk.errors.begin(), cow->desk.errors.end());
        }
    }

    const Story& story_;
    std::vector<std::unique_ptr<Cow>> cows_;
    StoryRecord record_;
};

Story Scene() {
    Story story;
    story.screenWidth = 560;
    story.screenHeight = 320;
    story.windows = {
        {{250, 196, 540, 310}, "Terminal"},
        {{30, 120, 420, 270}, "Notes - pascoli.txt", -1},
    };
    story.endMs = 28000;
    return story;
}

}  // namespace

Story DefaultStory() {
    Story story = Scene();
    // Index 1 is the Notes window, so this depends on the order in Scene(). Closing at 23000
    // leaves five seconds of the story to show what follows.
    story.windows[1].closesAtMs = 23000;
    // Action draws: 0-3 walk, 4-5 turn by the front, 6-7 turn by the back, 8-9 moo.
    story.cows = {
        {0, {.respawn = 180, .actions = {0, 8, 0}}},
        {9000, {.respawn = 20, .actions = {0}}},
    };
    return story;
}

// Entry times and the window's closing stay as in the default story; the scripted draws are still
// present but go unused once a seed is set.
Story SeededStory(std::uint32_t seed) {
    Story story = DefaultStory();
    story.seed = seed;
    return story;
}

StoryRecord RunStory(const Story& story) { return StoryRunner(story).Run(); }

}  // namespace demo
