// A compositor window source whose windows the test sets: stands in for a
// Wayland compositor where the test wants exact control of its answers.
#pragma once

#include <utility>
#include <vector>

#include "desktop/x11/compositor/compositor_window_source.h"

// The test keeps a pointer to it after handing it over; the changes it makes
// show from the next Update, as a real source's news would.
class FakeCompositorWindowSource : public desktop::x11::CompositorWindowSource {
public:
    // Bottom to top.
    void Set(std::vector<desktop::x11::CompositorWindow> windows) { pending_ = std::move(windows); }
    void SetLive(bool live) { pending_live_ = live; }
    int Updates() const { return updates_; }

    void Update() override {
        ++updates_;
        windows_ = pending_;
        live_ = pending_live_;
    }
    const std::vector<desktop::x11::CompositorWindow>& Windows() const override { return windows_; }
    bool Live() const override { return live_; }
    const char* Name() const override { return "fake"; }

private:
    std::vector<desktop::x11::CompositorWindow> pending_, windows_;
    bool pending_live_ = true, live_ = false;
    int updates_ = 0;
};
