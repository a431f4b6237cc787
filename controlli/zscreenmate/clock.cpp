// The animation clock: one step of the current action per tick.
#include "controlli/zscreenmate/ZZoveziVavi.h"
#include "controlli/zscreenmate/saturating.h"

namespace zscreenmate {

// An action with no step to show (an empty script, or one whose first step
// has delay 0) would leave the timer at interval 0, which never fires.
bool TZZoveziVavi::CurrentActionIsEmpty() const {
    return SharedSteps().ActionFrames[std::size_t(FStep)].Interval == 0;
}

// Keeps the clock alive after an empty action: no frame is shown and the next
// tick, soon, starts another action.
void TZZoveziVavi::WaitForNextAction() {
    FTimer->SetInterval(kEmptyActionRetryMs);
    FTimer->SetEnabled(true);
}

void TZZoveziVavi::TimerTick() {
    if (!FRunning) return;
    FTimer->SetEnabled(false);
    FDesktop.random.Randomize();

    // The last entry of the table is always a terminator.
    if (FStep < 0 || FStep >= kActionFrameCount) FStep = kActionFrameCount - 1;

    // Advance or loop back. An entry that already ends the action has no
    // step to leave; the next action is started below.
    const TZActionFrame& entry = SharedSteps().ActionFrames[std::size_t(FStep)];
    if (entry.Interval != 0) {
        bool loopBack = false;
        if (entry.LoopTo >= 1) loopBack = FPlace == mpFalling || FDesktop.random.Random(kLoopBackDraws) >= kLoopBackMisses;
        if (loopBack) {
            FStep = entry.LoopTo - 1;
            FRepeatCount = SatAdd(FRepeatCount, 1);
        } else {
            ++FStep;
        }
    }

    if (CurrentActionIsEmpty()) StartAction("");
    if (CurrentActionIsEmpty()) return WaitForNextAction();

    if (SharedSteps().ActionFrames[std::size_t(FStep)].Flip == 1) FMirrored = !FMirrored;
    MoveStep();
    if (CurrentActionIsEmpty()) return WaitForNextAction();

    // FStep is read afresh: MoveStep may have started another action.
    const TZActionFrame& shown = SharedSteps().ActionFrames[std::size_t(FStep)];
    ShowFrame(shown.Frame);
    FTimer->SetInterval(shown.Interval);
    if (FSoundOn && !shown.Sound.empty()) PlayStepSound(shown.Sound);
    FTimer->SetEnabled(true);
    if (OnTick) OnTick();
}

}  // namespace zscreenmate
