// The desktop contract on the in-memory desktop.
#include <map>

#include "desktop/sim/sim_desktop.h"
#include "tests/contract/desktop_contract.h"

namespace desktop::contract {
namespace {

// The whole of a width x height window but the hole.
Region WithHole(std::int32_t width, std::int32_t height, const TRect& hole) {
    // The two full-width strips take the rows above and below the hole, and the two side pieces
    // take only the rows between, so no pixel is covered twice. A 200 x 200 window with the hole
    // {50, 50, 150, 150} gives {0, 0, 200, 50}, {0, 150, 200, 200}, {0, 50, 50, 150} and {150, 50,
    // 200, 150}.
    return Region{{
        {0, 0, width, hole.Top},
        {0, hole.Bottom, width, height},
        {0, hole.Top, hole.Left, hole.Bottom},
        {hole.Right, hole.Top, width, hole.Bottom},
    }};
}

std::uint32_t StyleOf(OtherKind kind) {
    switch (kind) {
        case OtherKind::Popup: return WS_POPUPWINDOW;
        case OtherKind::Maximized: return WS_MAXIMIZE;
        case OtherKind::Plain: break;
    }
    return 0;
}

class SimContractDesktop : public ContractDesktop {
public:
    Application& App() override { return desk_; }
    bool RunUntil(const std::function<bool()>& done) override {
        // A minute of the manual clock, a millisecond at a time.
        for (int ms = 0; ms < 60000 && !done(); ++ms) desk_.Advance(1);
        // Asked once more because the last step of the clock may be the one that brings the state
        // about.
        return done();
    }
    WindowHandle OwnWindow() override { return form_->Handle(); }
    MainForm& OwnForm() override { return *form_; }
    WindowProbe& Probe() override { return desk_; }

    OpenedWindow OpenWindow(const OtherWindow& other) override {
        sim::SimWindow window;
        window.rect = other.rect;
        window.title = other.title.empty() ? other.name : other.title;
        window.style = StyleOf(other.kind);
        window.visible = other.shown;
        // The owner must have been opened earlier and still be open: at() throws for a name the
        // map lacks.
        if (!other.owner.empty()) window.parent = named_.at(other.owner);
        if (other.hole)
            window.shape =
                WithHole(other.rect.Right - other.rect.Left, other.rect.Bottom - other.rect.Top, *other.hole);
        const WindowHandle handle = desk_.AddWindow(window);
        named_[other.name] = handle;
        return {handle, other.rect};
    }

    void CloseWindow(const std::string& name) override {
        desk_.RemoveWindow(named_.at(name));
        // Forgetting the name lets a later window use it again.
        named_.erase(name);
    }

private:
    // Declared before form_, whose initialiser calls it; the form is also destroyed first.
    sim::SimDesktop desk_;
    std::unique_ptr<sim::SimForm> form_ = desk_.CreateForm("Quorvel");
    std::map<std::string, WindowHandle> named_;
};

std::unique_ptr<ContractDesktop> MakeSim() { return std::make_unique<SimContractDesktop>(); }

INSTANTIATE_TEST_SUITE_P(Sim, DesktopContract, ::testing::Values(ContractDesktopFactory(MakeSim)));

}  // namespace
}  // namespace desktop::contract
