#pragma once
// Benchmark-only mover for the stress scene: drifts its entity at a fixed
// velocity inside an axis-aligned box and turns back at the walls (the
// velocity component that hit a wall flips). Without a Rigidbody2D it moves
// the transform each physics tick (so its trigger rides a carrier body);
// with one it sets the body's velocity instead. Every trigger enter it hears
// is counted in `enters`, shared by all drifters.
#include <cstdint>

#include "platform/component.hpp"

class zBenchDrifter : public vl::Component {
    VL_COMPONENT(zBenchDrifter)
public:
    vl::vec2 velocity{0, 0};      // units per second
    vl::vec2 boxMin{-4.5f, 0.0f};
    vl::vec2 boxMax{4.5f, 30.0f};

    void FixedUpdate() override;
    void OnTriggerEnter(vl::Collider& other) override;

    // Trigger-enter callbacks heard by every drifter since the last reset.
    static std::uint64_t enters;

    // One tick of the drift: moves p by v * dt and turns back at the walls.
    static void drift(vl::vec2& p, vl::vec2& v, const vl::vec2& lo, const vl::vec2& hi, float dt);
};
