// Shows the program's information box on the X display until it is closed,
// for the README's picture (scripts/infobox.sh). Not a test.
#include <cstdio>
#include <variant>

#include "app/F_Ruziz_Close.h"
#include "desktop/x11/x11_platform.h"

int main() {
    auto opened = desktop::x11::X11Platform::Open();
    if (auto* failure = std::get_if<std::string>(&opened)) {
        std::fprintf(stderr, "%s\n", failure->c_str());
        return 1;
    }
    auto& platform = *std::get<std::unique_ptr<desktop::x11::X11Platform>>(opened);
    quorvel::TForm2 box(platform);
    box.ShowModal();
    return 0;
}
