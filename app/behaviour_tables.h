// What makes the mate a cow: the general list of actions and the answers to
// the engine's requests, as action scripts.
#pragma once

#include <array>
#include <string_view>

namespace quorvel {

// Side view, walking the way the cow faces.
constexpr std::string_view kWalk = "3|25|8,4|25|2,3|25|8,4|25|2||1";
// Turns round by showing the face.
constexpr std::string_view kTurnByFront = "2|80,1|80,101|80,1|80|||||1";
// Turns round by showing the back.
constexpr std::string_view kTurnByBack = "2|80,100|80,1|80|||||1";
// Comes close, sways its head and moos.
constexpr std::string_view kCloseUpAndMoo =
    "2|80,1|80,101|80,102|40,103|40,102|40,103|40,104|265||||1,101|80,1|80";

// The general list, in order: the repetitions are the weights of the random
// choice.
constexpr std::array<std::string_view, 10> kGeneralActions = {
    kWalk,        kWalk,       kWalk,       kWalk,          kTurnByFront,
    kTurnByFront, kTurnByBack, kTurnByBack, kCloseUpAndMoo, kCloseUpAndMoo,
};

// Answers to the engine's requests.
constexpr std::string_view kFall = "3|12||2,4|12||2|1";
constexpr std::string_view kQuickTurn = "2|50,1|50,101|50,1|50|||||1";
constexpr std::string_view kLanding = "2|50,1|50,2|50";
constexpr std::string_view kMeet = kQuickTurn;
constexpr std::string_view kEdge = kQuickTurn;

}  // namespace quorvel
