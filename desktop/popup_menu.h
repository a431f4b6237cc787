// A popup menu of command items.
#pragma once

#include <functional>
#include <string>

namespace desktop {

class PopupMenu {
public:
    virtual ~PopupMenu() = default;
    // "&" marks the access key of the caption, as in "&Chiudi".
    virtual void AddItem(const std::string& caption, std::function<void()> onClick) = 0;

    // Opens the menu at the pointer, waits for the user's choice and runs the
    // chosen item's handler before returning; returns at once when the menu
    // is dismissed without a choice. The form calls it on a right-button
    // release.
    virtual void Popup() = 0;
};

}  // namespace desktop
