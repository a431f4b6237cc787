#include "desktop/win32/win32_dialog.h"

#include <algorithm>

#include "desktop/win32/win32_icon.h"
#include "desktop/win32/win32_platform.h"
#include "desktop/win32/win32_scale.h"
#include "desktop/win32/win32_text.h"
#include "desktop/win32/windows_api.h"

#include <commctrl.h>

namespace desktop::win32 {

namespace {

constexpr const wchar_t* kDialogClass = L"QuorvelDialog";

// A fixed dialog frame with a caption bar and its close box.
constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr DWORD kExStyle = WS_EX_DLGMODALFRAME;

// The first button is the default one: Enter presses it.
constexpr int kDefaultButtonId = IDOK;

// The Win32Dialog pointer arrives in the creation parameters and is kept in the window's user
// data. Messages that come before WM_NCCREATE find no pointer there, and those sent while the
// constructor is still inside CreateWindowExW fail the Window() comparison; both get the system's
// default handling.
LRESULT CALLBACK DialogWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* dialog = reinterpret_cast<Win32Dialog*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    std::intptr_t result = 0;
    if (dialog && dialog->Window() == window && dialog->HandleMessage(message, wParam, lParam, result))
        return LRESULT(result);
    return DefWindowProcW(window, message, wParam, lParam);
}

// The window class is shared by all dialogs and registered by the first. The flag is set only on
// success, so after a failure the next dialog tries again. The class has no background brush,
// which is why HandleMessage must answer WM_ERASEBKGND.
void RegisterDialogClass() {
    static bool registered = false;
    if (registered) return;
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &DialogWindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = kDialogClass;
    registered = RegisterClassExW(&windowClass) != 0;
}

COLORREF ColorRefOf(TColor color) { return COLORREF(ColorToRGB(color)); }  // both are $00BBGGRR

// Swaps red and blue, because a 32-bit DIB keeps blue in the lowest byte: clBlue, 0xFF0000,
// becomes 0x0000FF. The top byte is dropped, and a system colour is not resolved here.
std::uint32_t DibPixel(TColor c) { return ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu); }

}  // namespace

// The description is laid out at 96 DPI; on a screen of more, fonts,
// places and sizes grow with the DPI (not stretched by the system: the
// program says it is DPI-aware) and the picture by a whole factor, crisp.
Win32Dialog::Win32Dialog(Win32Platform& platform, const DialogLayout& spec)
    : platform_(platform), spec_(spec), dpi_(ScreenDpi()) {
    RegisterDialogClass();
    background_ = CreateSolidBrush(ColorRefOf(spec_.color));
    dialogFont_ = FontFor(spec_.font);
    const std::wstring caption = Widen(spec_.caption);
    // The 100 by 100 size is provisional; the real one is set below, once the frame has been added
    // to the client area. Passing this as the last argument is what lets the window procedure find
    // the object.
    window_ = CreateWindowExW(kExStyle, kDialogClass, caption.c_str(), kStyle, 0, 0, 100, 100, nullptr, nullptr,
                              GetModuleHandleW(nullptr), this);
    if (window_) GiveProgramIcon(reinterpret_cast<WindowHandle>(window_));
    tooltip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window_, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
    // The client area as the description says, whatever the frame takes.
    RECT frame{0, 0, std::max(1, AtDpi(spec_.clientWidth)), std::max(1, AtDpi(spec_.clientHeight))};
    // The rectangle grows outwards, so its left and top turn negative and the size must be taken
    // as a difference. With 3-pixel borders and a 25-pixel caption, a 300 by 200 client area
    // becomes (-3, -28, 303, 203), a window of 306 by 231.
    AdjustWindowRectEx(&frame, kStyle, FALSE, kExStyle);
    SetWindowPos(window_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
}

// The order matters. The tooltip is owned by the window and would be destroyed along with it, so
// it goes first while its handle is still valid. Clearing window_ before DestroyWindow keeps the
// messages sent during destruction away from HandleMessage. Fonts and brush go last, when no
// control uses them.
Win32Dialog::~Win32Dialog() {
    if (tooltip_) DestroyWindow(tooltip_);
    HWND window = window_;
    window_ = nullptr;
    if (window) DestroyWindow(window);  // its controls go with it
    for (HFONT font : fonts_) DeleteObject(font);
    if (background_) DeleteObject(background_);
}

// MulDiv rounds to the nearest pixel and keeps the sign, so negative font heights scale too: at
// 120 DPI 13 gives 16 (16.25 rounded), and at 144 DPI -12 gives -18.
int Win32Dialog::AtDpi(int length) const { return MulDiv(length, dpi_, kBaseDpi); }

// Each call creates a new font, even for a description seen before, and fonts_ owns it until the
// destructor. On failure the result is null, which WM_SETFONT takes as the system font.
HFONT Win32Dialog::FontFor(const FontLayout& font) {
    const std::wstring face = Widen(font.name);
    // A negative height is the character height in pixels, as for the
    // system itself.
    HFONT handle = CreateFontW(AtDpi(font.height), 0, 0, 0, font.bold ? FW_BOLD : FW_NORMAL, FALSE,
                               font.underline ? TRUE : FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                               CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, face.c_str());
    if (handle) fonts_.push_back(handle);
    return handle;
}

void Win32Dialog::AddLabel(const LabelLayout& spec) {
    HFONT font = FontFor(spec.font);
    const std::wstring text = Widen(spec.caption);
    int width = AtDpi(spec.width), height = AtDpi(spec.height);
    // A one-line label is sized to its text: its size is the text's in the
    // description's font, and the font at hand (another Arial, or Wine's
    // stand-in) may be wider; it grows rather than cut the text.
    const bool oneLine = !spec.wordWrap && !spec.centred;
    // A missing width or height is filled in from the text measured as a single line; a given
    // height is kept. A one-line label given as 100 wide grows to 112 if its text needs 112, but
    // stays at 100 if the text needs only 80.
    if (width <= 0 || height <= 0 || oneLine) {
        HDC dc = GetDC(window_);
        // The text must be measured in the label's own font, not the one the device context starts
        // with. The old font is put back before the context is released.
        HGDIOBJ old = SelectObject(dc, font);
        SIZE size{};
        GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &size);
        SelectObject(dc, old);
        ReleaseDC(window_, dc);
        if (width <= 0 || (oneLine && size.cx > width)) width = size.cx;
        if (height <= 0) height = size.cy;
    }
    DWORD style = WS_CHILD | WS_VISIBLE | SS_NOPREFIX;
    if (spec.centred)
        style |= SS_CENTER;
    else if (!spec.wordWrap)
        style |= SS_LEFTNOWORDWRAP;
    else
        style |= SS_LEFT;
    // Clicks and tooltips need the control to take the mouse.
    if (spec.onClick || !spec.hint.empty()) style |= SS_NOTIFY;
    const int id = nextId_++;
    HWND control = CreateWindowExW(WS_EX_TRANSPARENT, L"STATIC", text.c_str(), style, AtDpi(spec.left),
                                   AtDpi(spec.top), width, height, window_, reinterpret_cast<HMENU>(INT_PTR(id)),
                                   GetModuleHandleW(nullptr), nullptr);
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    // Labels without a click handler are recorded as well, since WM_CTLCOLORSTATIC looks up their
    // text colour here.
    controls_[id] = Control{control, spec.font.color, spec.handCursor, spec.onClick};
    if (!spec.hint.empty()) AddTooltip(control, spec.hint);
}

// The tool is identified by the control's window handle, and TTF_SUBCLASS makes the tooltip watch
// that control's mouse messages itself, so the message loop need not relay them. The V2 structure
// size is used because older versions of the common controls reject the longer one. The tooltip
// copies the text, so a local buffer is enough.
void Win32Dialog::AddTooltip(HWND control, const std::string& hint) {
    if (!tooltip_) return;
    std::wstring text = Widen(hint);
    TOOLINFOW tool{};
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = window_;
    tool.uId = reinterpret_cast<UINT_PTR>(control);
    tool.lpszText = text.data();
    SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

void Win32Dialog::AddImage(const ImageLayout& spec) {
    const Bitmap& picture = spec.picture;
    if (picture.Empty()) return;
    // The whole factor nearest the DPI's, centred on the place the
    // description gives at this DPI.
    const int scale = WholeScaleForDpi(dpi_);
    const int left = AtDpi(spec.left) + (AtDpi(picture.Width()) - picture.Width() * scale) / 2;
    const int top = AtDpi(spec.top) + (AtDpi(picture.Height()) - picture.Height() * scale) / 2;
    Picture shown{left, top, picture.Width(), picture.Height(), scale, {}};
    shown.pixels.resize(picture.Pixels().size());
    // A transparent picture leaves out every pixel of its bottom-left
    // pixel's colour, as the X11 box does: on the box's plain background
    // that is drawing them in the background's colour.
    const TColor clear = picture.Pixel(0, picture.Height() - 1);
    const TColor background = ColorToRGB(spec_.color);
    std::transform(picture.Pixels().begin(), picture.Pixels().end(), shown.pixels.begin(), [&](TColor c) {
        return DibPixel(spec.transparent && c == clear ? background : c);
    });
    pictures_.push_back(std::move(shown));
}

// The first button takes the fixed id IDOK, which the dialog keyboard handling sends for Enter,
// and is the one ShowModal focuses. Later buttons take running ids from the same counter as the
// labels.
void Win32Dialog::AddButton(const ButtonLayout& spec) {
    const bool first = firstButton_ == nullptr;
    const int id = first ? kDefaultButtonId : nextId_++;
    const std::wstring caption = Widen(spec.caption);
    const DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | (first ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
    HWND button = CreateWindowExW(0, L"BUTTON", caption.c_str(), style, AtDpi(spec.left), AtDpi(spec.top),
                                  AtDpi(spec.width), AtDpi(spec.height), window_,
                                  reinterpret_cast<HMENU>(INT_PTR(id)), GetModuleHandleW(nullptr), nullptr);
    SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(dialogFont_), FALSE);
    controls_[id] = Control{button, spec_.font.color, false, spec.onClick};
    if (first) firstButton_ = button;
}

void Win32Dialog::CentreOnScreen() {
    RECT frame{};
    GetWindowRect(window_, &frame);
    const int width = frame.right - frame.left, height = frame.bottom - frame.top;
    SetWindowPos(window_, nullptr, (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
                 (GetSystemMetrics(SM_CYSCREEN) - height) / 2, 0, 0, SWP_NOZORDER | SWP_NOSIZE | SWP_NOACTIVATE);
}

// Clearing closed_ first lets a dialog that was closed be shown again, as closing only hides the
// window. The loop fetches messages for every window of the thread, so the others go on painting
// and ticking meanwhile.
void Win32Dialog::ShowModal() {
    closed_ = false;
    CentreOnScreen();
    ShowWindow(window_, SW_SHOW);
    SetForegroundWindow(window_);
    if (firstButton_) SetFocus(firstButton_);
    MSG msg;
    while (!closed_ && !platform_.QuitRequested()) {
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0) {
            // WM_QUIT belongs to the loop outside: hand it on.
            PostQuitMessage(int(msg.wParam));
            break;
        }
        // GetMessageW returns -1 on an error, and msg then holds nothing fit to dispatch.
        if (got < 0) break;
        // A true result means the message has already been processed; dispatching it again would
        // handle it twice.
        if (IsDialogMessageW(window_, &msg)) continue;  // Tab, Enter
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    ShowWindow(window_, SW_HIDE);
}

// Ids with no control or no handler are ignored. Since the handler may free the dialog, no member
// may be touched once Guarded has been called, neither here nor in the callers on the way back to
// the window procedure.
void Win32Dialog::OnCommand(int id) {
    auto it = controls_.find(id);
    if (it == controls_.end() || !it->second.onClick) return;
    std::function<void()> onClick = it->second.onClick;  // the handler may free the dialog
    platform_.Guarded(onClick);
}

// BeginPaint and EndPaint are needed even with no pictures: they mark the window as painted, and
// without them WM_PAINT would keep coming back.
void Win32Dialog::PaintPictures() {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window_, &paint);
    if (dc) {
        for (const Picture& picture : pictures_) {
            BITMAPINFO info{};
            info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
            info.bmiHeader.biWidth = picture.width;
            info.bmiHeader.biHeight = -picture.height;  // top-down rows
            info.bmiHeader.biPlanes = 1;
            info.bmiHeader.biBitCount = 32;
            info.bmiHeader.biCompression = BI_RGB;
            SetStretchBltMode(dc, COLORONCOLOR);  // copies pixels, blends none
            StretchDIBits(dc, picture.left, picture.top, picture.width * picture.scale,
                          picture.height * picture.scale, 0, 0, picture.width, picture.height,
                          picture.pixels.data(), &info, DIB_RGB_COLORS, SRCCOPY);
        }
    }
    EndPaint(window_, &paint);
}

bool Win32Dialog::HandleMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam,
                                std::intptr_t& result) {
    result = 0;
    switch (message) {
        case WM_ERASEBKGND: {
            RECT client{};
            GetClientRect(window_, &client);
            FillRect(reinterpret_cast<HDC>(wParam), &client, background_);
            result = 1;
            return true;
        }
        case WM_PAINT: PaintPictures(); return true;
        case WM_CTLCOLORSTATIC: {
            // Labels are transparent on the box's colour, each in its own
            // text colour.
            HDC dc = reinterpret_cast<HDC>(wParam);
            HWND control = reinterpret_cast<HWND>(lParam);
            SetBkMode(dc, TRANSPARENT);
            for (const auto& [id, entry] : controls_)
                if (entry.window == control) SetTextColor(dc, ColorRefOf(entry.textColor));
            result = reinterpret_cast<std::intptr_t>(background_);
            return true;
        }
        case WM_CTLCOLORBTN: result = reinterpret_cast<std::intptr_t>(background_); return true;
        case WM_SETCURSOR: {
            HWND over = reinterpret_cast<HWND>(wParam);
            for (const auto& [id, entry] : controls_) {
                if (entry.window == over && entry.handCursor) {
                    SetCursor(LoadCursorW(nullptr, IDC_HAND));
                    result = TRUE;
                    return true;
                }
            }
            return false;
        }
        case WM_COMMAND: {
            const int id = LOWORD(wParam);
            const int code = HIWORD(wParam);
            // Escape (IDCANCEL) ends the box as its close box does: the
            // answer of a box without Cancel, as on X11.
            if (id == IDCANCEL) {
                Close();
                return true;
            }
            if (code == BN_CLICKED || code == STN_CLICKED) OnCommand(id);
            return true;
        }
        case WM_CLOSE:
            Close();  // the caption bar's close box
            return true;
        default: return false;
    }
}

}  // namespace desktop::win32
