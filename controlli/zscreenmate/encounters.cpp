// Meetings with other mates: the meet messages come back through the
// application's message hook.
#include "controlli/zscreenmate/ZZoveziVavi.h"

namespace zscreenmate {

void TZZoveziVavi::AppMessage(desktop::TMsg& Msg, bool& Handled) {
    bool startsWhenMirrored = false;
    if (Msg.message == WM_MATE_MEET_MIRRORED)
        startsWhenMirrored = true;
    else if (Msg.message != WM_MATE_MEET_UNMIRRORED)
        return;

    Handled = MeetFellowMate(startsWhenMirrored);
    if (OnMeetMessage) OnMeetMessage(Msg, Handled);
}

// Asks the host for the meeting action and starts it when the mate's
// mirroring matches; returns whether the message was acted on.
bool TZZoveziVavi::MeetFellowMate(bool startsWhenMirrored) {
    std::string Answer;
    if (OnNeedAction) OnNeedAction(atMeet, Answer);
    if (Answer.empty()) return false;

    // Switching the timer off and on restarts the countdown of the interval.
    FTimer->SetEnabled(false);
    if (FActionText != Answer && FMirrored == startsWhenMirrored) StartAction(Answer);
    FTimer->SetEnabled(true);
    return true;
}

}  // namespace zscreenmate
