// What the host needs of the desktop beyond the engine's needs: its forms,
// menus, dialogs and the shell.
#pragma once

#include <memory>

#include "desktop/dialog.h"
#include "desktop/main_form.h"
#include "desktop/popup_menu.h"
#include "desktop/shell.h"

namespace desktop {

class HostDesktop {
public:
    virtual ~HostDesktop() = default;
    virtual std::unique_ptr<PopupMenu> CreatePopupMenu() = 0;
    virtual std::unique_ptr<Dialog> CreateDialog(const DialogLayout& spec) = 0;
    virtual Shell& GetShell() = 0;
};

}  // namespace desktop
