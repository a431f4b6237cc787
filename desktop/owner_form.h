// The top-level window that a screen mate moves, sizes, shapes and draws.
#pragma once

#include <cstdint>
#include <string>

#include "desktop/bitmap.h"
#include "desktop/region.h"
#include "desktop/types.h"

namespace desktop {

// Something a control can be dropped on.
class Control {
public:
    virtual ~Control() = default;
    virtual bool IsForm() const { return false; }
};

// Receives the mouse presses, moves and releases on a form, in the form's
// client coordinates.
class MouseTarget {
public:
    virtual ~MouseTarget() = default;
    virtual void MouseDown(TMouseButton button, TShiftState shift, std::int32_t x, std::int32_t y) = 0;
    virtual void MouseMove(TShiftState shift, std::int32_t x, std::int32_t y) = 0;
    virtual void MouseUp(TMouseButton button, TShiftState shift, std::int32_t x, std::int32_t y) = 0;
};

class OwnerForm : public Control {
public:
    bool IsForm() const override { return true; }

    // Position and size on the screen; each setter moves or sizes the window
    // at once (a platform may send the change to the screen before its loop
    // next waits, but every reader sees the new value immediately).
    virtual std::int32_t Left() const = 0;
    virtual std::int32_t Top() const = 0;
    virtual std::int32_t Width() const = 0;
    virtual std::int32_t Height() const = 0;
    virtual void SetLeft(std::int32_t left) = 0;
    virtual void SetTop(std::int32_t top) = 0;
    virtual void SetWidth(std::int32_t width) = 0;
    virtual void SetHeight(std::int32_t height) = 0;

    virtual std::string Caption() const = 0;
    virtual WindowHandle Handle() const = 0;

    // The window loses its border and caption bar.
    virtual void SetBorderless() = 0;

    // Only the region's pixels of the window are shown and take the mouse;
    // nullptr takes the shape off, so the whole rectangle shows.
    virtual void SetShape(const Region* region) = 0;

    // Paints the bitmap at (0, 0) of the window and brings it to the screen
    // at once.
    virtual void Draw(const Bitmap& frame) = 0;

    // The system's move loop: releases the mouse capture, lets the user drag
    // the window with the pointer and returns when the button is released.
    virtual void DragMove() = 0;
};

}  // namespace desktop
