// The desktop contract on X11 (Xvfb), run with and without a window manager.
// The windows of another program belong to the xfixture helper process.
#include <sstream>

#include "tests/contract/desktop_contract.h"
#include "tests/integration/x11_host_support.h"
#include "tests/integration/xfixture_client.h"

namespace desktop::contract {
namespace {

// xfixture's create command (an override-redirect window is its pop-up,
// a transient window its owned one).
std::string CreateCommand(const OtherWindow& other) {
    return HelperCreateLine(other, {"override", "transient", "unmapped"});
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
