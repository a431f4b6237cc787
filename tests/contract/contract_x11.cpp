// The desktop contract on X11 (Xvfb), run with and without a window manager.
// The windows of another program belong to the xfixture helper process.
#include <sstream>

#include "tests/contract/desktop_contract.h"
#include "tests/integration/x11_host_support.h"
#include "tests/integration/xfixture_client.h"

namespace desktop::contract {
namespace {

// The options of xfixture's create command for the window.
std::string CreateCommand(const OtherWindow& other) {
    std::ostringstream command;
    command << other.name << ' ' << other.rect.Left << ' ' << other.rect.Top << ' '
            << other.rect.Right - other.rect.Left << ' ' << other.rect.Bottom - other.rect.Top;
    if (other.kind == OtherKind::Popup) command << " override";
    if (other.kind == OtherKind::Maximized) command << " maximized";
    if (!other.owner.empty()) command << " transient=" << other.owner;
    if (const auto& hole = other.hole)
        command << " hole=" << hole->Left << ',' << hole->Top << ',' << hole->Right - hole->Left << ','
                << hole->Bottom - hole->Top;
    if (!other.shown) command << " unmapped";
    if (!other.title.empty()) command << " title=" << other.title;
    return command.str();
}

class X11ContractDesktop : public ContractDesktop {
public:
    Application& App() override { return x11::P(); }
    bool RunUntil(const std::function<bool()>& done) override { return x11::RunUntil(shown_.form, done); }
    WindowHandle OwnWindow() override { return shown_.form.Handle(); }
    MainForm& OwnForm() override { return shown_.form; }
    WindowProbe& Probe() override { return x11::P().Probe(); }

    OpenedWindow OpenWindow(const OtherWindow& other) override {
        fixture_.Create(CreateCommand(other));
        OpenedWindow opened;
        opened.handle = fixture_.TopLevel(other.name);
        std::istringstream geometry(fixture_.Send("geometry " + other.name));
        std::int32_t x = 0, y = 0, width = 0, height = 0;
        geometry >> x >> y >> width >> height;
        opened.client = {x, y, x + width, y + height};
        return opened;
    }

    void CloseWindow(const std::string& name) override {
        const std::string answer = fixture_.Send("destroy " + name);
        if (answer != "ok") ADD_FAILURE() << "destroy " << name << ": " << answer;
    }

private:
    x11::ShownForm shown_;
    XFixtureClient fixture_{XFIXTURE_PATH};
};

std::unique_ptr<ContractDesktop> MakeX11() { return std::make_unique<X11ContractDesktop>(); }

INSTANTIATE_TEST_SUITE_P(X11, DesktopContract, ::testing::Values(ContractDesktopFactory(MakeX11)));

}  // namespace
}  // namespace desktop::contract
