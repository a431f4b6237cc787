// A manual look at the host's X11 platform: a round, shaped window with a
// test picture, a hint, the popup menu (right click) and, on closing, the
// information-box layout. Drag it with the left button.
#include <cstdio>
#include <variant>

#include "desktop/x11/x11_main_form.h"
#include "desktop/x11/x11_platform.h"
#include "tests/integration/example_link.h"

using namespace desktop;
using namespace desktop::x11;

namespace {

// Red grows from left to right and green from top to bottom, while blue stays at 160. With size
// 120, pixel (60, 30) gets red 60 * 255 / 120 = 127 and green 63, the fractions cut off.
Bitmap TestPicture(int size) {
    Bitmap picture(size, size, clWhite);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            picture.SetPixel(x, y, RGB(std::uint8_t(x * 255 / size), std::uint8_t(y * 255 / size), 160));
    return picture;
}

// Builds the disc as one rectangle per pixel row, widening `half` while the next column still lies
// within the radius. With size 120, r is 60: row 0 gives no rectangle, row 1 spans 50 to 70, and
// row 60 the full 0 to 120.
Region Disc(int size) {
    Region region;
    const int r = size / 2;
    for (int y = 0; y < size; ++y) {
        int half = 0;
        while ((half + 1) * (half + 1) + (y - r) * (y - r) <= r * r) ++half;
        if (half > 0) region.rects.push_back(TRect{r - half, y, r + half, y + 1});
    }
    return region;
}

// Keeps only a reference to the form, so the form has to outlive it; in main the form is declared
// first and so destroyed last.
class Dragger : public MouseTarget {
public:
    explicit Dragger(X11MainForm& form) : form_(form) {}
    void MouseDown(TMouseButton b, TShiftState s, std::int32_t, std::int32_t) override {
        if (b == TMouseButton::mbLeft && (s & ssLeft)) form_.DragMove();
    }
    void MouseMove(TShiftState, std::int32_t, std::int32_t) override {}
    void MouseUp(TMouseButton, TShiftState, std::int32_t, std::int32_t) override {}

private:
    X11MainForm& form_;
};

}  // namespace

int main() {
    auto opened = X11Platform::Open();
    if (auto* error = std::get_if<std::string>(&opened)) {
        std::fprintf(stderr, "%s\n", error->c_str());
        return 1;
    }
    // The variant goes on owning the platform, so this reference holds for as long as `opened`
    // does, which is to the end of main.
    X11Platform& platform = *std::get<std::unique_ptr<X11Platform>>(opened);
    constexpr int kSize = 120;
    X11MainForm form(platform, "Quorvel");
    form.SetLeft(200);
    form.SetTop(150);
    form.SetWidth(kSize);
    form.SetHeight(kSize);
    const Region disc = Disc(kSize);
    form.SetShape(&disc);
    form.Draw(TestPicture(kSize));
    form.SetHint("Velocità x 9.9");
    Dragger dragger(form);
    form.SetMouseTarget(&dragger);

    auto menu = platform.CreatePopupMenu();
    menu->AddItem("&Aumenta velocità", [] { std::puts("faster"); });
    menu->AddItem("&Diminuisci velocità", [] { std::puts("slower"); });
    menu->AddItem("&Chiudi", [&] { form.Close(); });
    form.SetPopupMenu(menu.get());

    // Runs the whole box inside the close query: ShowModal has to return before the query answers
    // true.
    form.OnCloseQuery = [&] {
        form.Hide();
        auto box = platform.CreateDialog(DialogLayout{"Zezurozadez", 293, 191, clWhite, {}});
        LabelLayout name;
        name.caption = "Zoriva";
        name.left = 168;
        name.top = 10;
        name.font.height = -20;
        name.font.bold = true;
        box->AddLabel(name);
        box->AddLabel(ExampleLink([&] { platform.GetShell().Open("http://example.org"); }));
        LabelLayout notice;
        notice.caption = "A notice that is long enough to wrap onto a second line inside its box.";
        notice.left = 8;
        notice.top = 128;
        notice.width = 279;
        notice.height = 28;
        notice.font.height = -9;
        notice.centred = notice.wordWrap = true;
        box->AddLabel(notice);
        box->AddImage(ImageLayout{8, 13, TestPicture(100)});
        // The button's handler gets a plain pointer because `box` keeps the ownership; the box is
        // alive throughout ShowModal.
        Dialog* raw = box.get();
        box->AddButton(ButtonLayout{"OK", 112, 160, 75, 25, [raw] { raw->Close(); }});
        box->ShowModal();
        return true;
    };
    platform.Run(form);
    return 0;
}
