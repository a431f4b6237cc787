// A mate on the in-memory desktop, with the cow's answers to its requests
// and frames of the shipped sizes and anchors.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/behaviour_tables.h"
#include "app/main_form_bounds.h"
#include "controlli/zscreenmate/ZZoveziVavi.h"
#include "tests/support/mate_internals.h"
#include "desktop/sim/sim_desktop.h"
#include "tests/unit/test_frames.h"

namespace zscreenmate {

class MateTest : public ::testing::Test {
protected:
    MateTest() {
        SharedSteps().Reset();
        form->Place(quorvel::kMainFormBounds.left, quorvel::kMainFormBounds.top, quorvel::kMainFormBounds.width,
                    quorvel::kMainFormBounds.height);
        mate = std::make_unique<TZZoveziVavi>(view, *form);
    }

    // Frames with the sizes and anchors of the cow's frames.
    void AddCowSizedFrames() {
        struct Size {
            std::int32_t id, w, h, anchorX;
        };
        for (Size s : {Size{1, 72, 41, 34}, Size{2, 81, 41, 34}, Size{3, 81, 42, 35}, Size{4, 76, 42, 30},
                       Size{100, 49, 42, 24}, Size{101, 49, 42, 24}, Size{102, 49, 42, 25}, Size{103, 49, 42, 24},
                       Size{104, 49, 42, 24}})
            resources.bitmaps[s.id] = testing_frames::DibOf(testing_frames::MarkedFrame(s.w, s.h, s.anchorX));
    }

    // Answers as the cow's host gives them; records every request.
    void AnswerLikeTheCow() {
        mate->OnNeedAction = [this](TZActionType kind, std::string& action) {
            requests.push_back(kind);
            action.clear();
            switch (kind) {
                case atFall: action = quorvel::kFall; break;
                case atMeet: action = quorvel::kMeet; break;
                case atLand: action = quorvel::kLanding; break;
                case atEdge: action = quorvel::kEdge; break;
            }
        };
        for (auto line : quorvel::kGeneralActions) mate->Actions().Add(std::string(line));
    }

    // Requests other than the falling one asked at every start.
    std::vector<TZActionType> SpecialRequests() const {
        std::vector<TZActionType> out;
        for (auto r : requests)
            if (r != atFall) out.push_back(r);
        return out;
    }

    desktop::sim::SimDesktop desk{1024, 768};
    desktop::sim::SimResources resources;
    std::unique_ptr<desktop::sim::SimForm> form = desk.CreateForm("Quorvel");
    desktop::Desktop view = desk.View(resources);
    std::unique_ptr<TZZoveziVavi> mate;
    std::vector<TZActionType> requests;
};

}  // namespace zscreenmate
