// The cow's window: a borderless popup without a taskbar entry, above the
// other windows, shaped with SetWindowRgn, painted only from the frame
// given to Draw, dragged by the system's move loop.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "desktop/deferred_geometry_form.h"

struct HWND__;

namespace desktop::win32 {

class Win32Platform;

class Win32MainForm : public DeferredGeometryForm {
public:
    // Creates the window, hidden, so that it has a handle from the start.
    Win32MainForm(Win32Platform& platform, const std::string& caption);
    ~Win32MainForm() override;
    Win32MainForm(const Win32MainForm&) = delete;
    Win32MainForm& operator=(const Win32MainForm&) = delete;

    // OwnerForm
    std::string Caption() const override { return caption_; }
    WindowHandle Handle() const override;
    void SetBorderless() override {}  // the window never has a border
    void SetShape(const Region* region) override;
    void Draw(const Bitmap& frame) override;
    void DragMove() override;

    // MainForm
    void SetHint(const std::string& hint) override;
    std::string Hint() const override { return hint_; }
    void SetPopupMenu(PopupMenu* menu) override { menu_ = menu; }
    void SetMouseTarget(MouseTarget* target) override { target_ = target; }
    void Show() override;
    void Hide() override;
    bool Visible() const override;
    void Close() override;

    HWND__* Window() const { return window_; }
    // Sends the latest position and size to the window, once, if changed.
    // The setters only note them, so that one step's move and resize reach
    // the screen together with its shape; the platform's loop calls this
    // before it waits.
    void ApplyGeometry();

    // The window procedure's work; returns whether the message was handled,
    // with its result in result.
    bool HandleMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam, std::intptr_t& result);

private:
    void Paint();
    void PaintOn(void* dc);
    void OnButtonDown(TMouseButton button, TShiftState buttonBit, std::uintptr_t wParam, std::intptr_t lParam,
                      bool doubleClick);
    void OnButtonUp(TMouseButton button, TShiftState buttonBit, std::uintptr_t wParam, std::intptr_t lParam);
    void OnContextMenu(std::intptr_t lParam);
    void OnDpiChanged(int dpi);
    void OnMouseMove(std::uintptr_t wParam, std::intptr_t lParam);
    void UpdateTooltip();

    Win32Platform& platform_;
    std::string caption_;
    std::string hint_;
    PopupMenu* menu_ = nullptr;
    MouseTarget* target_ = nullptr;
    HWND__* window_ = nullptr;
    HWND__* tooltip_ = nullptr;
    bool tooltipHasTool_ = false;

    std::optional<Region> shape_;
    bool shapeSet_ = false;

    // The frame on show as a top-down 32-bit DIB: 0x00RRGGBB per pixel.
    std::int32_t frameWidth_ = 0, frameHeight_ = 0;
    std::vector<std::uint32_t> framePixels_;

    bool dragging_ = false;
};

}  // namespace desktop::win32
