#include "desktop/win32/win32_main_form.h"

#include <algorithm>

#include "desktop/meet_messages.h"
#include "desktop/win32/win32_icon.h"
#include "desktop/win32/win32_platform.h"
#include "desktop/win32/win32_popup_menu.h"
#include "desktop/win32/win32_scale.h"
#include "desktop/win32/win32_text.h"
#include "desktop/win32/windows_api.h"

#include <commctrl.h>

namespace desktop::win32 {

namespace {

constexpr const wchar_t* kWindowClass = L"QuorvelCow";

// An ordinary window of an ordinary program: a taskbar button and an
// Alt+Tab entry with the caption and the program's icon, and not above
// everything (films and slideshows cover it). A click activates it, so that
// Alt+F4 and the menu key reach it.
constexpr DWORD kStyle = WS_POPUP;
constexpr DWORD kExStyle = WS_EX_APPWINDOW;

// The meet messages, which other mates post; an elevated mate must still
// take them from ordinary programs.
constexpr UINT kMeetMessages[] = {kMeetMessageMirrored, kMeetMessageUnmirrored};

// User Interface Privilege Isolation: lets the messages through to a
// program started as administrator. Looked up at run time: user32 has it
// from Windows 7 on.
void AllowMeetMessagesFromAnyProgram(HWND window) {
    using FilterFunction = BOOL(WINAPI*)(HWND, UINT, DWORD, void*);
    const auto filter = reinterpret_cast<FilterFunction>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "ChangeWindowMessageFilterEx")));
    if (!filter) return;
    constexpr DWORD kAllow = 1;  // MSGFLT_ALLOW
    for (UINT message : kMeetMessages) filter(window, message, kAllow, nullptr);
}

LRESULT CALLBACK CowWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* form = reinterpret_cast<Win32MainForm*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    std::intptr_t result = 0;
    if (form && form->Window() == window && form->HandleMessage(message, wParam, lParam, result))
        return LRESULT(result);
    return DefWindowProcW(window, message, wParam, lParam);
}

void RegisterCowClass() {
    static bool registered = false;
    if (registered) return;
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_DBLCLKS;
    windowClass.lpfnWndProc = &CowWindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hCursor = LoadCursorW(nullptr, IDC_HAND);  // the pointer over the cow is a hand
    windowClass.hbrBackground = nullptr;                   // nothing but the frame is ever painted
    windowClass.lpszClassName = kWindowClass;
    registered = RegisterClassExW(&windowClass) != 0;
}

std::int32_t XOf(LPARAM lParam) { return std::int16_t(LOWORD(lParam)); }
std::int32_t YOf(LPARAM lParam) { return std::int16_t(HIWORD(lParam)); }

TShiftState ShiftOf(WPARAM keys) {
    TShiftState shift = 0;
    if (keys & MK_SHIFT) shift |= ssShift;
    if (keys & MK_CONTROL) shift |= ssCtrl;
    if (GetKeyState(VK_MENU) < 0) shift |= ssAlt;
    if (keys & MK_LBUTTON) shift |= ssLeft;
    if (keys & MK_RBUTTON) shift |= ssRight;
    if (keys & MK_MBUTTON) shift |= ssMiddle;
    return shift;
}

// TColor is $00BBGGRR; a 32-bit DIB pixel is 0x00RRGGBB.
std::uint32_t DibPixel(TColor c) { return ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu); }

// The region of the rectangles in one call: ExtCreateRegion takes them all
// at once, where combining them one by one costs a call per rectangle.
HRGN RegionOf(const Region& region, int scale) {
    std::vector<RECT> rects;
    rects.reserve(region.rects.size());
    RECT bounds{0, 0, 0, 0};
    for (const TRect& r : region.rects) {
        if (r.Right <= r.Left || r.Bottom <= r.Top) continue;
        rects.push_back(RECT{r.Left * scale, r.Top * scale, r.Right * scale, r.Bottom * scale});
        if (rects.size() == 1) {
            bounds = rects.back();
        } else {
            bounds.left = std::min(bounds.left, rects.back().left);
            bounds.top = std::min(bounds.top, rects.back().top);
            bounds.right = std::max(bounds.right, rects.back().right);
            bounds.bottom = std::max(bounds.bottom, rects.back().bottom);
        }
    }
    std::vector<std::uint8_t> data(sizeof(RGNDATAHEADER) + rects.size() * sizeof(RECT));
    auto* header = reinterpret_cast<RGNDATAHEADER*>(data.data());
    header->dwSize = sizeof(RGNDATAHEADER);
    header->iType = RDH_RECTANGLES;
    header->nCount = DWORD(rects.size());
    header->nRgnSize = DWORD(rects.size() * sizeof(RECT));
    header->rcBound = bounds;
    std::copy(rects.begin(), rects.end(), reinterpret_cast<RECT*>(data.data() + sizeof(RGNDATAHEADER)));
    HRGN result = ExtCreateRegion(nullptr, DWORD(data.size()), reinterpret_cast<const RGNDATA*>(data.data()));
    // A region too large for one call: build it from its rectangles.
    if (!result) {
        result = CreateRectRgn(0, 0, 0, 0);
        for (const RECT& r : rects) {
            HRGN piece = CreateRectRgnIndirect(&r);
            CombineRgn(result, result, piece, RGN_OR);
            DeleteObject(piece);
        }
    }
    return result;
}

}  // namespace

Win32MainForm::Win32MainForm(Win32Platform& platform, const std::string& caption)
    : platform_(platform), caption_(caption) {
    // The first ApplyGeometry sends the stored place and size, whatever the
    // window was created with.
    MarkGeometryPending();
    RegisterCowClass();
    const std::wstring title = Widen(caption_);
    window_ = CreateWindowExW(kExStyle, kWindowClass, title.c_str(), kStyle, Left(), Top(), Width(), Height(), nullptr,
                              nullptr, GetModuleHandleW(nullptr), this);
    if (window_) {
        GiveProgramIcon(Handle());
        AllowMeetMessagesFromAnyProgram(window_);
    }
    tooltip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window_, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
    platform_.RegisterMainForm(this);
}

Win32MainForm::~Win32MainForm() {
    platform_.UnregisterMainForm(this);
    if (tooltip_) DestroyWindow(tooltip_);
    HWND window = window_;
    window_ = nullptr;  // the procedure hands nothing more to this form
    if (window) DestroyWindow(window);
}

WindowHandle Win32MainForm::Handle() const { return reinterpret_cast<WindowHandle>(window_); }

// --- geometry ---------------------------------------------------------------

void Win32MainForm::ApplyGeometry() {
    if (!window_ || !TakeGeometryPending()) return;
    RECT now{};
    GetWindowRect(window_, &now);
    // On the screen every engine pixel is scale x scale pixels.
    const int scale = platform_.Scale();
    const int left = ToScreen(Left(), scale), top = ToScreen(Top(), scale);
    const int width = ToScreen(std::max(Width(), 0), scale), height = ToScreen(std::max(Height(), 0), scale);
    UINT flags = SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW;
    const bool sameSize = now.right - now.left == width && now.bottom - now.top == height;
    if (sameSize) flags |= SWP_NOSIZE;
    if (now.left == left && now.top == top) flags |= SWP_NOMOVE;
    if ((flags & SWP_NOSIZE) && (flags & SWP_NOMOVE)) return;
    SetWindowPos(window_, nullptr, left, top, width, height, flags);
}

// --- showing ----------------------------------------------------------------

void Win32MainForm::Show() {
    ApplyGeometry();
    ShowWindow(window_, SW_SHOWNA);
    Paint();
}

void Win32MainForm::Hide() { ShowWindow(window_, SW_HIDE); }

bool Win32MainForm::Visible() const { return window_ && IsWindowVisible(window_); }

void Win32MainForm::Close() {
    if (OnCloseQuery && !OnCloseQuery()) return;
    Hide();
    platform_.MainFormClosed(*this);
}

// --- tooltip ----------------------------------------------------------------

void Win32MainForm::SetHint(const std::string& hint) {
    hint_ = hint;
    UpdateTooltip();
}

void Win32MainForm::UpdateTooltip() {
    if (!tooltip_) return;
    std::wstring text = Widen(hint_);
    TOOLINFOW tool{};
    // The size the tooltips of every comctl32 version take.
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = window_;
    tool.uId = reinterpret_cast<UINT_PTR>(window_);
    tool.lpszText = text.data();
    if (hint_.empty()) {
        if (tooltipHasTool_) SendMessageW(tooltip_, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
        tooltipHasTool_ = false;
    } else if (tooltipHasTool_) {
        SendMessageW(tooltip_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
    } else {
        tooltipHasTool_ = SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool)) != 0;
    }
}

// --- shape and drawing ------------------------------------------------------

void Win32MainForm::SetShape(const Region* region) {
    ApplyGeometry();
    const bool same = region ? (shape_ && *shape_ == *region) : !shape_;
    if (same && shapeSet_) return;  // a walk shows the same few shapes again and again
    if (region)
        shape_ = *region;
    else
        shape_.reset();
    // The window owns the region from here on and frees the one it replaces.
    SetWindowRgn(window_, shape_ ? RegionOf(*shape_, platform_.Scale()) : nullptr, TRUE);
    shapeSet_ = true;
}

void Win32MainForm::Draw(const Bitmap& frame) {
    ApplyGeometry();
    frameWidth_ = frame.Width();
    frameHeight_ = frame.Height();
    framePixels_.resize(frame.Pixels().size());
    std::transform(frame.Pixels().begin(), frame.Pixels().end(), framePixels_.begin(), DibPixel);
    Paint();
}

void Win32MainForm::Paint() {
    if (!Visible()) return;
    HDC dc = GetDC(window_);
    if (!dc) return;
    PaintOn(dc);
    ReleaseDC(window_, dc);
}

void Win32MainForm::PaintOn(void* dc) {
    if (framePixels_.empty()) return;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = frameWidth_;
    info.bmiHeader.biHeight = -frameHeight_;  // top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    // Each pixel becomes a square of scale x scale pixels: COLORONCOLOR
    // copies pixels and blends none, so the pixel art stays crisp.
    const int scale = platform_.Scale();
    HDC target = static_cast<HDC>(dc);
    SetStretchBltMode(target, COLORONCOLOR);
    StretchDIBits(target, 0, 0, frameWidth_ * scale, frameHeight_ * scale, 0, 0, frameWidth_, frameHeight_,
                  framePixels_.data(), &info, DIB_RGB_COLORS, SRCCOPY);
}

// --- drag -------------------------------------------------------------------

void Win32MainForm::DragMove() {
    if (!Visible() || dragging_) return;
    ApplyGeometry();
    dragging_ = true;
    // The system's move loop: SC_MOVE with the caption hit code; it returns
    // when the button is released.
    ReleaseCapture();
    SendMessageW(window_, WM_SYSCOMMAND, 0xF012, 0);
    dragging_ = false;
    RECT now{};
    if (GetWindowRect(window_, &now)) {
        MovedBySystem(PointToEngine(now.left, platform_.Scale()), PointToEngine(now.top, platform_.Scale()));
    }
}

// --- messages ---------------------------------------------------------------

bool Win32MainForm::HandleMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam,
                                  std::intptr_t& result) {
    result = 0;
    switch (message) {
        case WM_ERASEBKGND: return true;  // never filled: only the frame shows inside the shape
        case WM_PAINT: {
            PAINTSTRUCT paint;
            HDC dc = BeginPaint(window_, &paint);
            if (dc) PaintOn(dc);
            EndPaint(window_, &paint);
            return true;
        }
        case WM_LBUTTONDOWN: OnButtonDown(TMouseButton::mbLeft, ssLeft, wParam, lParam, false); return true;
        case WM_LBUTTONDBLCLK: OnButtonDown(TMouseButton::mbLeft, ssLeft, wParam, lParam, true); return true;
        case WM_RBUTTONDOWN: OnButtonDown(TMouseButton::mbRight, ssRight, wParam, lParam, false); return true;
        case WM_RBUTTONDBLCLK: OnButtonDown(TMouseButton::mbRight, ssRight, wParam, lParam, true); return true;
        case WM_MBUTTONDOWN: OnButtonDown(TMouseButton::mbMiddle, ssMiddle, wParam, lParam, false); return true;
        case WM_MBUTTONDBLCLK: OnButtonDown(TMouseButton::mbMiddle, ssMiddle, wParam, lParam, true); return true;
        case WM_LBUTTONUP: OnButtonUp(TMouseButton::mbLeft, ssLeft, wParam, lParam); return true;
        case WM_RBUTTONUP: OnButtonUp(TMouseButton::mbRight, ssRight, wParam, lParam); return true;
        case WM_MBUTTONUP: OnButtonUp(TMouseButton::mbMiddle, ssMiddle, wParam, lParam); return true;
        case WM_MOUSEMOVE: OnMouseMove(wParam, lParam); return true;
        case WM_CONTEXTMENU: OnContextMenu(lParam); return true;
        case WM_DPICHANGED: OnDpiChanged(LOWORD(wParam)); return true;
        case WM_CLOSE:
            // Alt+F4, or a close request from another program: the close
            // path with its information box; the window itself stays until
            // the form is freed.
            platform_.Guarded([&] { Close(); });
            return true;
        default: return false;
    }
}

void Win32MainForm::OnButtonDown(TMouseButton button, TShiftState buttonBit, std::uintptr_t wParam,
                                 std::intptr_t lParam, bool doubleClick) {
    TShiftState shift = ShiftOf(wParam) | buttonBit;
    if (doubleClick) shift |= ssDouble;
    const std::int32_t x = PointToEngine(XOf(lParam), platform_.Scale());
    const std::int32_t y = PointToEngine(YOf(lParam), platform_.Scale());
    if (target_) platform_.Guarded([&] { target_->MouseDown(button, shift, x, y); });
}

void Win32MainForm::OnButtonUp(TMouseButton button, TShiftState buttonBit, std::uintptr_t wParam,
                               std::intptr_t lParam) {
    const TShiftState shift = ShiftOf(wParam) & ~buttonBit;
    const std::int32_t x = PointToEngine(XOf(lParam), platform_.Scale());
    const std::int32_t y = PointToEngine(YOf(lParam), platform_.Scale());
    if (target_) platform_.Guarded([&] { target_->MouseUp(button, shift, x, y); });
    if (button == TMouseButton::mbRight && menu_) menu_->Popup();
}

void Win32MainForm::OnMouseMove(std::uintptr_t wParam, std::intptr_t lParam) {
    const TShiftState shift = ShiftOf(wParam);
    const std::int32_t x = PointToEngine(XOf(lParam), platform_.Scale());
    const std::int32_t y = PointToEngine(YOf(lParam), platform_.Scale());
    if (target_) platform_.Guarded([&] { target_->MouseMove(shift, x, y); });
}

}  // namespace desktop::win32

namespace desktop::win32 {

// Shift+F10 or the menu key (the point is -1, -1): the menu opens at the
// middle of the cow's window. A point given (the system's own right click
// elsewhere) is taken as it is.
void Win32MainForm::OnContextMenu(std::intptr_t lParam) {
    auto* menu = dynamic_cast<Win32PopupMenu*>(menu_);
    if (!menu) return;
    POINT at{XOf(lParam), YOf(lParam)};
    if (at.x == -1 && at.y == -1) {
        RECT window{};
        if (!GetWindowRect(window_, &window)) return;
        at = {(window.left + window.right) / 2, (window.top + window.bottom) / 2};
    }
    menu->PopupAt(at.x, at.y);
}

}  // namespace desktop::win32

namespace desktop::win32 {

// The display under the cow has another DPI (the user changed the scaling,
// or the window went to another monitor): the cow is drawn at the whole
// scale of the new DPI from its next step on. Its place and size in the
// engine's pixels stay; the suggested rectangle is not taken, the size
// being the frame's.
void Win32MainForm::OnDpiChanged(int dpi) {
    if (!platform_.FollowsDpi() || dpi <= 0) return;
    const int scale = WholeScaleForDpi(dpi);
    if (scale == platform_.Scale()) return;
    platform_.SetScale(scale);
    MarkGeometryPending();
    ApplyGeometry();
    shapeSet_ = false;
    if (shape_) {
        const Region shape = *shape_;
        SetShape(&shape);
    } else {
        SetShape(nullptr);
    }
    Paint();
}

}  // namespace desktop::win32
