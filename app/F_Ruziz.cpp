/*
 * Ties the cow's component to its host form: the constructor sets both up, then FormCreate loads
 * the scripts and sets the cow going. From then on control comes back through callbacks: the
 * component asks for a script by kind, the menu changes the speed factor or closes the form, and
 * the close query stops the cow and shows the information box. Speed and anchor live in the
 * component's state, and the handlers read them from there instead of keeping copies.
 */
#include "app/F_Ruziz.h"

#include <vector>

#include "app/F_Ruziz_Close.h"
#include "app/behaviour_tables.h"
#include "app/number_format.h"
#include "controlli/zscreenmate/saturating.h"

namespace quorvel {

using zscreenmate::TZActionType;

// zsmMAIN is declared ahead of the reference members and so is built first; it takes the
// constructor's parameters because desktop_ and form_ are not bound yet at that point.
TForm1::TForm1(desktop::Desktop& desktop, desktop::HostDesktop& host, desktop::MainForm& form,
               const StartSettings& settings)
    : zsmMAIN(desktop, form), desktop_(desktop), host_(host), form_(form), settings_(settings) {
    form_.SetLeft(kMainFormBounds.left);
    form_.SetTop(kMainFormBounds.top);
    form_.SetWidth(kMainFormBounds.width);
    form_.SetHeight(kMainFormBounds.height);
    zsmMAIN.SetParent(&form_);
    zsmMAIN.SetKeyColor(desktop::clWhite);
    zsmMAIN.SetTolerance(desktop::clBlack);
    zsmMAIN.SetExternalRes(settings_.externalRes);
    zsmMAIN.SetExtFilePrefix("Img");
    zsmMAIN.SetSoundOn(false);
    zsmMAIN.OnNeedAction = [this](TZActionType kind, std::string& action) { zsmMAINNeedAction(kind, action); };

    popMAIN = host_.CreatePopupMenu();
    popMAIN->AddItem("&Aumenta velocità", [this] { miVelocitaPClick(); });
    popMAIN->AddItem("&Diminuisci velocità", [this] { miVelocitaMClick(); });
    popMAIN->AddItem("&Chiudi", [this] { miChiudiClick(); });
    form_.SetPopupMenu(popMAIN.get());
    form_.SetMouseTarget(&zsmMAIN);  // the component fills the form
    form_.OnCloseQuery = [this] { return FormCloseQuery(); };
    zsmMAIN.Loaded();
    zsmMAIN.SetSpeedFactor(settings_.speedFactor);
    FormCreate();
}

// The form is only referenced and must still exist here. Its close handler captures this, and its
// mouse target and menu belong to this object, so all three are detached before the members are
// destroyed.
TForm1::~TForm1() {
    form_.OnCloseQuery = nullptr;
    form_.SetMouseTarget(nullptr);
    form_.SetPopupMenu(nullptr);
}

void TForm1::FormCreate() {
    for (std::string_view line : kGeneralActions) zsmMAIN.Actions().Add(std::string(line));
    zsmMAIN.SetSoundOn(settings_.sound);
    zsmMAIN.SetRunning(true);
    zsmMAIN.Respawn();
    zsmMAIN.SetAccelerateFall(true);
}

// Each kind in the switch adds one script, so the first branch below answers it; the random draw
// serves a kind that is given several. A kind with no case leaves Action empty.
void TForm1::zsmMAINNeedAction(TZActionType ActionType, std::string& Action) {
    std::vector<std::string_view> candidates;
    switch (ActionType) {
        case zscreenmate::atFall: candidates.push_back(kFall); break;
        case zscreenmate::atMeet: candidates.push_back(kMeet); break;
        case zscreenmate::atLand: candidates.push_back(kLanding); break;
        case zscreenmate::atEdge: candidates.push_back(kEdge); break;
    }
    Action.clear();
    if (candidates.size() == 1) {
        Action = candidates.front();
    } else if (candidates.size() > 1) {
        desktop_.random.Randomize();
        Action = candidates[std::size_t(desktop_.random.Random(std::int32_t(candidates.size())))];
    }
}

std::string TForm1::SpeedHint(std::int32_t speedFactor, std::string_view decimalSeparator) {
    // The factor is milliseconds per unit, so a smaller factor is faster:
    // the hint shows (109 - factor) / 10, which reads 9.9 at the default 10
    // and goes up by 0.4 with each faster command.
    constexpr std::int32_t kHintBase = 109;
    // A double divisor keeps the tenths: a factor of 14 gives 95 / 10.0 = 9.5, where integer
    // division would give 9.
    constexpr double kHintDivisor = 10.0;
    return "Velocità x " + FloatToStr((kHintBase - speedFactor) / kHintDivisor, decimalSeparator);
}

void TForm1::ChangeSpeed(std::int32_t delta) {
    zsmMAIN.SetSpeedFactor(zsmMAIN.State().FSpeedFactor + delta);
    form_.SetHint(SpeedHint(zsmMAIN.State().FSpeedFactor, settings_.decimalSeparator));
}

void TForm1::miVelocitaPClick() { ChangeSpeed(-zscreenmate::kSpeedFactorMenuStep); }

void TForm1::miVelocitaMClick() { ChangeSpeed(+zscreenmate::kSpeedFactorMenuStep); }

void TForm1::FormMouseDown(desktop::TMouseButton Button, desktop::TShiftState, std::int32_t, std::int32_t) {
    if (Button != desktop::TMouseButton::mbLeft) return;
    zsmMAIN.SetRunning(false);
    form_.DragMove();
    // Read only after the drag, from the form's new place: with the form at left 500 and an anchor
    // offset of 20, the anchor moves to 520.
    zsmMAIN.MoveAnchorTo({zscreenmate::SatAdd(form_.Left(), zsmMAIN.State().FAnchorX),
                          zscreenmate::SatAdd(form_.Top(), zsmMAIN.State().FAnchorY)});
    zsmMAIN.SetRunning(true);
}

bool TForm1::FormCloseQuery() {
    zsmMAIN.SetRunning(false);
    form_.Hide();
    TForm2 box(host_);  // freed on every way out
    box.ShowModal();
    return true;
}

void TForm1::miChiudiClick() { form_.Close(); }

}  // namespace quorvel
