// The main window: carries the cow, answers the engine's requests, offers the
// speed menu and the drag, and shows the information box when it closes.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "app/main_form_bounds.h"
#include "controlli/zscreenmate/ZZoveziVavi.h"
#include "desktop/desktop.h"
#include "desktop/host_desktop.h"
#include "desktop/main_form.h"

namespace quorvel {

// Choices of the command line, applied before the cow is dropped in; the
// defaults are the shipped behaviour.
struct StartSettings {
    std::int32_t speedFactor = zscreenmate::kSpeedFactorDefault;
    bool sound = true;
    bool externalRes = false;
    std::string decimalSeparator = ".";  // of the numbers shown to the user
};

// The main form: the window the cow lives in, with its component zsmMAIN and
// its popup menu popMAIN; it answers the cow's requests for actions.
class TForm1 {
public:
    static constexpr const char* kCaption = "Quorvel";

    // Builds the form with its stored settings (bounds, colours, handlers,
    // menu), then runs FormCreate. The
    // main form must have been created with kCaption.
    TForm1(desktop::Desktop& desktop, desktop::HostDesktop& host, desktop::MainForm& form,
           const StartSettings& settings = {});
    ~TForm1();
    TForm1(const TForm1&) = delete;
    TForm1& operator=(const TForm1&) = delete;

    // Adds the behaviour scripts, switches sound on and drops the cow in.
    void FormCreate();
    // Stops the cow, hides the form and shows the information box; returns
    // CanClose (always true).
    bool FormCloseQuery();
    // A left press on the form: drags it and moves the cow with it.
    void FormMouseDown(desktop::TMouseButton Button, desktop::TShiftState Shift, std::int32_t X, std::int32_t Y);
    // Answers the cow's request for an action of a kind.
    void zsmMAINNeedAction(zscreenmate::TZActionType ActionType, std::string& Action);
    void miVelocitaPClick();  // menu "Aumenta velocità": faster
    void miVelocitaMClick();  // menu "Diminuisci velocità": slower
    void miChiudiClick();     // menu "Chiudi": closes the form

    // The text of the speed hint for a factor ("Velocità x 9.9" with the
    // separator ".", "Velocità x 9,9" with ",").
    static std::string SpeedHint(std::int32_t speedFactor, std::string_view decimalSeparator);

    desktop::MainForm& Form() { return form_; }
    zscreenmate::TZZoveziVavi zsmMAIN;            // the cow
    std::unique_ptr<desktop::PopupMenu> popMAIN;  // the right-click menu

private:
    void ChangeSpeed(std::int32_t delta);

    desktop::Desktop& desktop_;
    desktop::HostDesktop& host_;
    desktop::MainForm& form_;
    StartSettings settings_;
};

}  // namespace quorvel
