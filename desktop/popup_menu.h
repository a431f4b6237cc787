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
};

}  // namespace desktop
