// A dialog window built from label, image and button descriptions: STATIC
// controls with their own fonts, the picture painted by the box, BUTTON
// controls; shown centred and modal in a loop of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "desktop/dialog.h"

struct HWND__;
struct HFONT__;
struct HBRUSH__;

namespace desktop::win32 {

class Win32Platform;

class Win32Dialog : public Dialog {
public:
    Win32Dialog(Win32Platform& platform, const DialogLayout& spec);
    ~Win32Dialog() override;
    Win32Dialog(const Win32Dialog&) = delete;
    Win32Dialog& operator=(const Win32Dialog&) = delete;

    void AddLabel(const LabelLayout& label) override;
    void AddImage(const ImageLayout& image) override;
    void AddButton(const ButtonLayout& button) override;
    void ShowModal() override;
    void Close() override { closed_ = true; }

    HWND__* Window() const { return window_; }
    bool HandleMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam, std::intptr_t& result);

private:
    struct Control {
        HWND__* window = nullptr;
        TColor textColor = 0;
        bool handCursor = false;
        std::function<void()> onClick;
    };
    struct Picture {
        std::int32_t left = 0, top = 0, width = 0, height = 0;
        int scale = 1;                      // each pixel shown as scale x scale
        std::vector<std::uint32_t> pixels;  // top-down 0x00RRGGBB
    };

    // A length of the description (laid out at 96 DPI) at the screen's DPI.
    int AtDpi(int length) const;

    HFONT__* FontFor(const FontLayout& font);
    void AddTooltip(HWND__* control, const std::string& hint);
    void OnCommand(int id);
    void PaintPictures();
    void CentreOnScreen();

    Win32Platform& platform_;
    DialogLayout spec_;
    HWND__* window_ = nullptr;
    HWND__* tooltip_ = nullptr;
    HBRUSH__* background_ = nullptr;
    HFONT__* dialogFont_ = nullptr;
    std::vector<HFONT__*> fonts_;
    std::map<int, Control> controls_;  // by control identifier
    std::vector<Picture> pictures_;
    HWND__* firstButton_ = nullptr;
    int nextId_ = 100;
    int dpi_ = 96;
    bool closed_ = false;
};

}  // namespace desktop::win32
