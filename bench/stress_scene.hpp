#pragma once
// The stress scene: `triggers` circle triggers (radius 0.3) drifting at
// 2.5 units/s in seeded random directions inside a 9 x 30 box, one soul
// body moving at (1.5, 3), and optionally some particle emitters. The same
// layout feeds the engine (as scene text), the bare Box2D comparison and
// the floor.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/math.hpp"

namespace vlbench {

constexpr float kBoxMinX = -4.5f, kBoxMaxX = 4.5f, kBoxMinY = 0.0f, kBoxMaxY = 30.0f;
constexpr float kTriggerRadius = 0.3f;
constexpr float kDriftSpeed = 2.5f;
constexpr float kSoulRadius = 0.3f;
inline const vl::vec2 kSoulVelocity{1.5f, 3.0f};
inline const vl::vec2 kSoulStart{0.0f, 1.0f};
constexpr int kStressFrames = 3000;
constexpr std::uint64_t kStressSeed = 2024;

struct Drifter {
    vl::vec2 position, velocity;
};

// Start positions and velocities, the same for a given count and seed.
std::vector<Drifter> stressLayout(int triggers, std::uint64_t seed = kStressSeed);

// The scene document (pretty-printed JSON, one entity per line).
std::string stressSceneText(int triggers, int emitters = 0, std::uint64_t seed = kStressSeed);

}  // namespace vlbench
