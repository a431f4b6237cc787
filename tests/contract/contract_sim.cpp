// The desktop contract on the in-memory desktop.
#include "desktop/sim/sim_desktop.h"
#include "tests/contract/desktop_contract.h"

namespace desktop::contract {
namespace {

class SimContractDesktop : public ContractDesktop {
public:
    Application& App() override { return desk_; }
    bool RunUntil(const std::function<bool()>& done) override {
        // A minute of the manual clock, a millisecond at a time.
        for (int ms = 0; ms < 60000 && !done(); ++ms) desk_.Advance(1);
        return done();
    }
    WindowHandle OwnWindow() override { return form_->Handle(); }

private:
    sim::SimDesktop desk_;
    std::unique_ptr<sim::SimForm> form_ = desk_.CreateForm("Quorvel");
};

std::unique_ptr<ContractDesktop> MakeSim() { return std::make_unique<SimContractDesktop>(); }

INSTANTIATE_TEST_SUITE_P(Sim, DesktopContract, ::testing::Values(ContractDesktopFactory(MakeSim)));

}  // namespace
}  // namespace desktop::contract
