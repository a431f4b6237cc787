// The desktop contract on X11 (Xvfb), run with and without a window manager.
#include "tests/contract/desktop_contract.h"
#include "tests/integration/x11_host_support.h"

namespace desktop::contract {
namespace {

class X11ContractDesktop : public ContractDesktop {
public:
    Application& App() override { return x11::P(); }
    bool RunUntil(const std::function<bool()>& done) override {
        return x11::RunUntil(shown_.form, done);
    }
    WindowHandle OwnWindow() override { return shown_.form.Handle(); }

private:
    x11::ShownForm shown_;
};

std::unique_ptr<ContractDesktop> MakeX11() { return std::make_unique<X11ContractDesktop>(); }

INSTANTIATE_TEST_SUITE_P(X11, DesktopContract, ::testing::Values(ContractDesktopFactory(MakeX11)));

}  // namespace
}  // namespace desktop::contract
