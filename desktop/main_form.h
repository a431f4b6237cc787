// The host's main window: the owner form of the mate, with a hint, a popup
// menu and the close path.
#pragma once

#include <functional>
#include <string>

#include "desktop/owner_form.h"
#include "desktop/popup_menu.h"

namespace desktop {

class MainForm : public OwnerForm {
public:
    // The tooltip shown while the pointer rests on the window; empty: none.
    virtual void SetHint(const std::string& hint) = 0;
    virtual std::string Hint() const = 0;

    // Opened at the pointer by a right click on the window.
    virtual void SetPopupMenu(PopupMenu* menu) = 0;

    // Receives the presses, moves and releases on the window (the control
    // that fills it).
    virtual void SetMouseTarget(MouseTarget* target) = 0;

    virtual void Show() = 0;
    virtual void Hide() = 0;
    virtual bool Visible() const = 0;

    // Asked at every close request (Close, or the system's close request);
    // returns whether the window may close. Unset: it may.
    std::function<bool()> OnCloseQuery;

    // Asks to close; when allowed the window closes and the application's
    // loop ends.
    virtual void Close() = 0;
};

}  // namespace desktop
