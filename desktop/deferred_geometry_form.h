// The place and size of a main form, written once for every platform: the
// setters only note a change, and the platform sends the latest place and
// size to its window when it chooses (before its loop next waits), so that
// one step's move and resize reach the screen together with its shape.
#pragma once

#include <cstdint>

#include "desktop/main_form.h"

namespace desktop {

// A new form's size until its owner sets one: the main form's stored size.
inline constexpr std::int32_t kNewFormWidth = 108;
inline constexpr std::int32_t kNewFormHeight = 81;

class DeferredGeometryForm : public MainForm {
public:
    std::int32_t Left() const final { return left_; }
    std::int32_t Top() const final { return top_; }
    std::int32_t Width() const final { return width_; }
    std::int32_t Height() const final { return height_; }
    void SetLeft(std::int32_t left) final { Note(left_, left); }
    void SetTop(std::int32_t top) final { Note(top_, top); }
    void SetWidth(std::int32_t width) final { Note(width_, width); }
    void SetHeight(std::int32_t height) final { Note(height_, height); }

protected:
    // Whether a change waits to be sent to the window.
    bool GeometryPending() const { return pending_; }
    // Asks for the whole geometry to be sent again (a new window, a new scale).
    void MarkGeometryPending() { pending_ = true; }
    // Takes the pending change: true once for each batch of changes.
    bool TakeGeometryPending() {
        const bool pending = pending_;
        pending_ = false;
        return pending;
    }
    // The window was moved by the system (its move loop): the form's place
    // follows it, with nothing to send.
    void MovedBySystem(std::int32_t left, std::int32_t top) {
        left_ = left;
        top_ = top;
    }

private:
    void Note(std::int32_t& field, std::int32_t value) {
        field = value;
        pending_ = true;
    }

    std::int32_t left_ = 0, top_ = 0, width_ = kNewFormWidth, height_ = kNewFormHeight;
    bool pending_ = false;
};

}  // namespace desktop
