// Fuzz target for action scripts: a mate on the in-memory desktop starts an
// arbitrary script and lives with it for a while, among windows, meet
// messages, speed changes, drags and further scripts chosen by the input.
//
// Input: a text part, then optionally a NUL byte and a binary control part.
//   Text part, split at "\n":
//     line 1   the script handed to StartAction
//     line 2   the host's answer to atMeet   (missing: the cow's answer)
//     line 3   the host's answer to atFall   (missing: the cow's answer)
//     line 4   the host's answer to atLand   (missing: the cow's answer)
//     line 5   the host's answer to atEdge   (missing: the cow's answer)
//     line 6+  extra lines of Actions, after the cow's general list
//   An empty line is an empty answer ("no special action").
//   Control part: read with FuzzedDataProvider, it sets the starting state
//   and then chooses the operations (ticks, meet messages with any content,
//   scripts, speed, drag, window changes). Without it a fixed run of ticks
//   with a meet message pair every few ticks follows.
// So a seed can be a plain script text.
//
// Script errors are desktop::Exception and expected; any other exception,
// a crash, a sanitizer report, a hang or a broken invariant is a finding.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/behaviour_tables.h"
#include "app/main_form_bounds.h"
#include "controlli/zscreenmate/ZZoveziVavi.h"
#include "tests/support/mate_internals.h"
#include "controlli/zscreenmate/saturating.h"
#include "desktop/errors.h"
#include "desktop/sim/sim_desktop.h"
#include "tests/unit/test_frames.h"

namespace {

using zscreenmate::SharedSteps;
using zscreenmate::TZActionType;
using zscreenmate::TZZoveziVavi;

// Ticks one input may run: enough to walk, fall, land and meet, small
// enough to keep the fuzzer fast.
constexpr int kMaxTicks = 240;
constexpr int kMaxOperations = 64;
// How far off the screen a drag may leave the window.
constexpr std::int32_t kDragReach = 100000;

[[noreturn]] void Finding(const char* what, const std::string& detail) {
    std::fprintf(stderr, "fuzz_script: %s: %s\n", what, detail.c_str());
    std::abort();
}

// The cow's frames (sizes and anchors) and a small wave as sound "1", made
// once.
const desktop::sim::SimResources& CowResources() {
    static const desktop::sim::SimResources resources = [] {
        desktop::sim::SimResources r;
        struct Size {
            std::int32_t id, w, h, anchorX;
        };
        for (Size s : {Size{1, 72, 41, 34}, Size{2, 81, 41, 34}, Size{3, 81, 42, 35}, Size{4, 76, 42, 30},
                       Size{100, 49, 42, 24}, Size{101, 49, 42, 24}, Size{102, 49, 42, 25}, Size{103, 49, 42, 24},
                       Size{104, 49, 42, 24}})
            r.bitmaps[s.id] = testing_frames::DibOf(testing_frames::MarkedFrame(s.w, s.h, s.anchorX));
        r.rcdata["#1"] = {'R', 'I', 'F', 'F'};
        return r;
    }();
    return resources;
}

struct TextPart {
    std::string script;
    std::optional<std::string> answers[4];  // meet, fall, land, edge
    std::vector<std::string> extraActions;
};

TextPart ReadTextPart(std::string_view text) {
    TextPart part;
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find('\n', start);
        lines.emplace_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    part.script = lines[0];
    for (std::size_t i = 1; i < lines.size(); ++i) {
        if (i <= 4)
            part.answers[i - 1] = lines[i];
        else
            part.extraActions.push_back(lines[i]);
    }
    return part;
}

std::string_view CowAnswer(TZActionType kind) {
    switch (kind) {
        case zscreenmate::atFall: return quorvel::kFall;
        case zscreenmate::atMeet: return quorvel::kMeet;
        case zscreenmate::atLand: return quorvel::kLanding;
        case zscreenmate::atEdge: return quorvel::kEdge;
    }
    return {};
}

int AnswerSlot(TZActionType kind) {
    switch (kind) {
        case zscreenmate::atMeet: return 0;
        case zscreenmate::atFall: return 1;
        case zscreenmate::atLand: return 2;
        case zscreenmate::atEdge: return 3;
    }
    return 0;
}

class Run {
public:
    Run(const TextPart& text, FuzzedDataProvider& control)
        : text_(text), control_(control), view_(desk_.View(CowResources())) {
        SharedSteps().Reset();
        form_->Place(quorvel::kMainFormBounds.left, quorvel::kMainFormBounds.top, quorvel::kMainFormBounds.width,
                     quorvel::kMainFormBounds.height);
        mate_ = std::make_unique<TZZoveziVavi>(view_, *form_);
        mate_->SetKeyColor(desktop::clWhite);
        mate_->SetTolerance(desktop::clBlack);
        mate_->OnNeedAction = [this](TZActionType kind, std::string& action) {
            const std::optional<std::string>& given = text_.answers[AnswerSlot(kind)];
            action = given ? *given : std::string(CowAnswer(kind));
        };
        for (auto line : quorvel::kGeneralActions) mate_->Actions().Add(std::string(line));
        for (const std::string& line : text_.extraActions) mate_->Actions().Add(line);
        // The hook the engine installed, wrapped so that an unexpected error
        // is a finding instead of a message shown by the default handling.
        desk_.SetOnMessage(
            [this](desktop::TMsg& msg, bool& handled) { Expected([&] { mate_->AppMessage(msg, handled); }); });
        desk_.AddWindow({.rect = {0, 300, 1024, 768}, .title = "Below"});
        fellow_ = desk_.AddWindow({.rect = {700, 240, 780, 300}, .title = "Quorvel"});
    }

    ~Run() { desk_.SetOnMessage({}); }

    void Go() {
        if (control_.remaining_bytes() == 0)
            FixedRun();
        else
            ControlledRun();
    }

private:
    template <typename F>
    void Expected(F&& f) {
        try {
            f();
        } catch (const desktop::Exception&) {
        } catch (const std::exception& e) {
            Finding("unexpected exception", e.what());
        }
        CheckInvariants();
    }

    void CheckInvariants() const {
        if (mate_->State().FStep < 0 || mate_->State().FStep >= zscreenmate::kActionFrameCount)
            Finding("step outside the table", std::to_string(mate_->State().FStep));
        if (SharedSteps().ActionFrames.back().Interval != 0)
            Finding("last table entry is no terminator",
                    std::to_string(SharedSteps().ActionFrames.back().Interval));
        if (mate_->State().FRepeatCount < 0)
            Finding("negative repeat count", std::to_string(mate_->State().FRepeatCount));
        if (mate_->State().FSpeedFactor < 1 || mate_->State().FSpeedFactor > 100)
            Finding("speed factor out of range", std::to_string(mate_->State().FSpeedFactor));
        if (mate_->Timer().Interval() < 0)
            Finding("negative timer interval", std::to_string(mate_->Timer().Interval()));
    }

    void Start() {
        mate_->SetRunning(true);
        Expected([&] { mate_->Respawn(); });
        mate_->SetAccelerateFall(true);
        Expected([&] { mate_->StartAction(text_.script); });
    }

    void Ticks(int n) {
        for (int i = 0; i < n && ticks_ < kMaxTicks; ++i, ++ticks_) {
            Expected([&] { mate_->TimerTick(); });
            desk_.PumpMessages();
            // Sounds and errors pile up in the recorder; nothing reads them.
            desk_.sounds.clear();
            desk_.errors.clear();
        }
    }

    void Message(std::uint32_t message, std::intptr_t wParam, std::intptr_t lParam, bool toForm) {
        desk_.PostMessage(toForm ? form_->Handle() : desktop::kNoWindow, message, wParam, lParam);
        desk_.PumpMessages();
    }

    // A seed that is only a script: the cow's life for a while, with the
    // messages a fellow mate's meeting would bring.
    void FixedRun() {
        Start();
        for (int round = 0; round < 6; ++round) {
            Ticks(40);
            Message(zscreenmate::WM_MATE_MEET_MIRRORED, 0, 0, false);
            Message(zscreenmate::WM_MATE_MEET_UNMIRRORED, 1, 0, true);
        }
    }

    void ControlledRun() {
        mate_->SetSpeedFactor(control_.ConsumeIntegral<std::int32_t>());
        mate_->SetSoundOn(control_.ConsumeBool());
        Internals(*mate_).FMirrored = control_.ConsumeBool();
        Start();
        for (int op = 0; op < kMaxOperations && control_.remaining_bytes() > 0 && ticks_ < kMaxTicks; ++op)
            Operation(control_.ConsumeIntegralInRange(0, 9));
    }

    void Operation(int which) {
        switch (which) {
            case 0: Ticks(control_.ConsumeIntegralInRange(1, 64)); break;
            case 1: {
                static constexpr std::uint32_t kNumbers[] = {zscreenmate::WM_MATE_MEET_MIRRORED,
                                                             zscreenmate::WM_MATE_MEET_UNMIRRORED};
                const std::uint32_t message = control_.ConsumeBool() ? control_.PickValueInArray(kNumbers)
                                                                     : control_.ConsumeIntegral<std::uint32_t>();
                const auto wParam = control_.ConsumeIntegral<std::intptr_t>();
                const auto lParam = control_.ConsumeIntegral<std::intptr_t>();
                Message(message, wParam, lParam, control_.ConsumeBool());
                break;
            }
            case 2: {
                const std::string script = control_.ConsumeRandomLengthString(512);
                Expected([&] { mate_->StartAction(script); });
                break;
            }
            case 3: Expected([&] { mate_->StartAction(""); }); break;
            case 4: mate_->SetSpeedFactor(control_.ConsumeIntegral<std::int32_t>()); break;
            case 5: {
                // A drag: the clock stops, the window lands anywhere the
                // pointer can take it (on or off the screen), the anchor
                // follows it and the clock goes on.
                mate_->SetRunning(false);
                form_->Place(control_.ConsumeIntegralInRange<std::int32_t>(-kDragReach, kDragReach),
                             control_.ConsumeIntegralInRange<std::int32_t>(-kDragReach, kDragReach),
                             form_->Width(), form_->Height());
                mate_->MoveAnchorTo({zscreenmate::SatAdd(form_->Left(), mate_->State().FAnchorX),
                                     zscreenmate::SatAdd(form_->Top(), mate_->State().FAnchorY)});
                mate_->SetRunning(true);
                break;
            }
            case 6: {
                desktop::sim::SimWindow& w = desk_.Window(fellow_);
                const auto left = control_.ConsumeIntegralInRange<std::int32_t>(-2000, 3000);
                const auto top = control_.ConsumeIntegralInRange<std::int32_t>(-2000, 3000);
                w.rect = {left, top, left + control_.ConsumeIntegralInRange<std::int32_t>(-10, 1100),
                          top + control_.ConsumeIntegralInRange<std::int32_t>(-10, 800)};
                w.visible = control_.ConsumeBool();
                w.style = control_.ConsumeIntegral<std::uint32_t>();
                break;
            }
            case 7: desk_.Raise(fellow_); break;
            case 8:
                // After an error in a tick the clock has stopped; the user
                // starts it again with a drag.
                mate_->SetRunning(true);
                break;
            case 9: Internals(*mate_).FMirrored = !mate_->State().FMirrored; break;
        }
    }

    const TextPart& text_;
    FuzzedDataProvider& control_;
    desktop::sim::SimDesktop desk_{1024, 768};
    desktop::Desktop view_;
    std::unique_ptr<desktop::sim::SimForm> form_ = desk_.CreateForm("Quorvel");
    std::unique_ptr<TZZoveziVavi> mate_;
    desktop::WindowHandle fellow_ = desktop::kNoWindow;
    int ticks_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    const std::size_t nul = all.find('\0');
    const std::string_view text = all.substr(0, nul);
    const std::string_view control = nul == std::string_view::npos ? std::string_view{} : all.substr(nul + 1);

    const TextPart part = ReadTextPart(text);
    FuzzedDataProvider provider(reinterpret_cast<const std::uint8_t*>(control.data()), control.size());
    Run run(part, provider);
    run.Go();
    return 0;
}
