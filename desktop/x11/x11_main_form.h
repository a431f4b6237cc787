// The mate's window: override-redirect (no decoration, no taskbar entry),
// shaped with XShape, painted only by Draw, dragged by a nested loop.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "desktop/deferred_geometry_form.h"

namespace desktop::x11 {

class X11Platform;
class CowWindow;
class FrameImage;
class WindowVisual;

struct XRectangleOnServer {
    int x, y;
    unsigned width, height;
    friend bool operator==(const XRectangleOnServer&, const XRectangleOnServer&) = default;
};

class X11MainForm : public DeferredGeometryForm {
public:
    // icon: the _NET_WM_ICON value (width, height, then width x height ARGB
    // pixels, rows from the top); empty: no icon.
    X11MainForm(X11Platform& platform, std::string caption, std::vector<std::uint32_t> icon = {});
    ~X11MainForm() override;
    X11MainForm(const X11MainForm&) = delete;
    X11MainForm& operator=(const X11MainForm&) = delete;

    void SetIcon(std::vector<std::uint32_t> icon);

    // OwnerForm
    std::string Caption() const override { return caption_; }
    // The X window; 0 while the form is not shown.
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
    // After a failure: a window that has shown no frame yet shows nothing.
    void ShowNothingUntilAFrame();
    bool Visible() const override;
    void Close() override;

    // Whether an event of the window's (an XEvent) is to be kept from FLTK:
    // one that would only make it do again what the form has done.
    bool SwallowsEvent(const void* event) const;

    // --- called by the window ----------------------------------------------
    int HandleEvent(int event);
    void Repaint();

private:
    void OnWindowCreated();
    void SetWindowProperties();
    void ApplyShape();
    void ApplyIcon();
    // Sends the latest position and size to the server, once, if changed.
    // True when the window was resized (and so repainted by the server).
    bool ApplyGeometry();
    XRectangleOnServer WantedGeometry() const;
    // Whether the whole frame was copied onto the window after the server had
    // handled the request numbered serial (an event's serial).
    bool PaintedAfter(unsigned long serial) const { return paintSerial_ != 0 && serial < paintSerial_; }
    // Whether ApplyGeometry would send a move or a resize.
    bool GeometryWillChange() const;
    void CopyBoundingShapeToInput(unsigned long xid);
    bool PaintsWithBackground() const;
    void CopyFrame(unsigned long xid);
    static void OnLoopCheck(void* self);
    static int OnDragKey(void* event, void* self);
    void FollowPointer(int rootX, int rootY);
    int EngineX() const;
    int EngineY() const;
    void OnPress();
    void OnRelease();
    void OnMotion();

    X11Platform& platform_;
    std::string caption_;
    std::vector<std::uint32_t> icon_;
    std::string hint_;
    PopupMenu* menu_ = nullptr;
    MouseTarget* target_ = nullptr;

    // What the server was last told, so that a step that changes nothing
    // sends nothing: the window's rectangle, and whether shape_ is on it.
    std::optional<XRectangleOnServer> sentGeometry_;
    bool shapeSent_ = false;
    std::optional<Region> shape_;
    // The kept frame the window shows (its background, or the one copied
    // onto it), and the window's size when it was last painted with it: a
    // step that shows the same frame in a window of the same size (a move,
    // or nothing) paints nothing; the window keeps its pixels when it moves.
    std::uint64_t shownFrame_ = 0;
    std::optional<std::pair<int, int>> paintedSize_;
    // The request number of the last whole copy of the frame; 0 for none.
    unsigned long paintSerial_ = 0;

    // Declared before the window, which uses it until it goes.
    std::unique_ptr<WindowVisual> visual_;
    std::unique_ptr<CowWindow> window_;
    std::unique_ptr<FrameImage> frame_;
    WindowHandle registered_ = 0;

    // Whether the pointer is over the window, as its enter and leave events
    // said: a step does not hide the window from under it.
    bool pointerInside_ = false;

    bool dragging_ = false;
    // Where the pointer was pressed, in root coordinates, while the press is
    // handled: a drag starts from there, not from where the pointer has got
    // to when the press's turn comes.
    std::optional<std::pair<int, int>> pressedAt_;
    int dragStartPointerX_ = 0, dragStartPointerY_ = 0;
    std::int32_t dragStartLeft_ = 0, dragStartTop_ = 0;
    // The release that ended a drag is no click of the form.
    bool swallowLeftRelease_ = false;
};

}  // namespace desktop::x11
