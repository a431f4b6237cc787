// Construction, parenting, the mouse, the anchor model and the speed.
#include "controlli/zscreenmate/ZZoveziVavi.h"
#include "controlli/zscreenmate/saturating.h"
#include "desktop/errors.h"

namespace zscreenmate {

// Both callbacks capture this, so the object must stay at one address for as long as the timer or
// the hook can call it.
TZZoveziVavi::TZZoveziVavi(desktop::Desktop& Desktop, desktop::OwnerForm& Owner)
    : FDesktop(Desktop), FOwner(Owner) {
    // The timer ticks every 100 ms from here on; ticks do nothing until the
    // host sets FRunning.
    FTimer = FDesktop.app.CreateTimer([this] { TimerTick(); });
    // The application has a single hook slot, so a component built later takes the messages over
    // from an earlier one.
    FDesktop.app.SetOnMessage([this](desktop::TMsg& Msg, bool& Handled) { AppMessage(Msg, Handled); });
}

TZZoveziVavi::~TZZoveziVavi() {
    // The hook is cleared whether or not it still belongs to this component.
    FDesktop.app.SetOnMessage(nullptr);
    // The timer goes while the members its callback uses still exist.
    FTimer.reset();
}

// The values are matched by position, so their order must follow the fields of TZMateState.
TZMateState TZZoveziVavi::State() const {
    return {FPlace,   FAccelerateFall, FSpeedFactor, FNeedsPaint, FRunning,     FMirrored, FAnchorY,
            FAnchorX, FPosition,       FActionText,  FStep,       FRepeatCount, Visible};
}

// Null only detaches; any other parent must be an OwnerForm that also reports itself as a form, or
// the call throws.
void TZZoveziVavi::SetParent(desktop::Control* Parent) {
    FParent = Parent;
    if (Parent == nullptr) return;
    auto* form = dynamic_cast<desktop::OwnerForm*>(Parent);
    if (form != nullptr && Parent->IsForm()) {
        form->SetBorderless();
        return;
    }
    throw desktop::Exception("Please drop on a form");
}

void TZZoveziVavi::MouseDown(TMouseButton Button, TShiftState Shift, std::int32_t X, std::int32_t Y) {
    FNotifyID.clear();
    if (Button == TMouseButton::mbLeft && (Shift & desktop::ssLeft) != 0) {
        FRunning = false;  // ticks are ignored while the user drags
        FOwner.DragMove();
        // The drag moved the form but not FPosition, so the ground point is worked out again from
        // the form's corner: Left 300 with FAnchorX 20 gives X 320.
        MoveAnchorTo({SatAdd(FOwner.Left(), FAnchorX), SatAdd(FOwner.Top(), FAnchorY)});
        FRunning = true;
    }
    NotifyMouseDown(FNotifyID, Button, Shift, X, Y);
}

// A frame still waiting to be painted is drawn before the host hears of the move.
void TZZoveziVavi::MouseMove(TShiftState Shift, std::int32_t X, std::int32_t Y) {
    Update();
    FNotifyID.clear();
    NotifyMouseMove(FNotifyID, Shift, X, Y);
}

void TZZoveziVavi::MouseUp(TMouseButton Button, TShiftState Shift, std::int32_t X, std::int32_t Y) {
    FNotifyID.clear();
    Update();
    NotifyMouseUp(FNotifyID, Button, Shift, X, Y);
}

void TZZoveziVavi::NotifyMouseDown(const std::string& ID, TMouseButton Button, TShiftState Shift, std::int32_t X,
                                   std::int32_t Y) {
    if (OnMouseDownNotify) OnMouseDownNotify(ID, Button, Shift, X, Y);
}

void TZZoveziVavi::NotifyMouseUp(const std::string& ID, TMouseButton Button, TShiftState Shift, std::int32_t X,
                                 std::int32_t Y) {
    if (OnMouseUpNotify) OnMouseUpNotify(ID, Button, Shift, X, Y);
}

void TZZoveziVavi::NotifyMouseMove(const std::string& ID, TShiftState Shift, std::int32_t X, std::int32_t Y) {
    if (OnMouseMoveNotify) OnMouseMoveNotify(ID, Shift, X, Y);
}

// Keeps the ground point still and shifts the form under it: with FPosition.X 500, an offset of 30
// puts Left at 470. ShowFrame relies on this to carry out the move that MoveStep made in FPosition
// alone.
void TZZoveziVavi::SetAnchorX(std::int32_t A) {
    FOwner.SetLeft(SatSub(FPosition.X, A));
    FAnchorX = A;
}

void TZZoveziVavi::SetAnchorY(std::int32_t A) {
    FOwner.SetTop(SatSub(FPosition.Y, A));
    FAnchorY = A;
}

// Here the offsets stay and the ground point moves, taking the form along.
void TZZoveziVavi::MoveAnchorTo(TPoint P) {
    const TPoint target = P;  // P may be FPosition itself
    FOwner.SetLeft(SatSub(target.X, FAnchorX));
    FOwner.SetTop(SatSub(target.Y, FAnchorY));
    FPosition = target;
}

// A value outside 1 to 100 is ignored without an error and the old factor stays.
void TZZoveziVavi::SetSpeedFactor(std::int32_t V) {
    if (V >= kSpeedFactorFastest && V <= kSpeedFactorSlowest) FSpeedFactor = V;
}

}  // namespace zscreenmate
