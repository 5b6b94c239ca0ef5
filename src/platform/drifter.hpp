#pragma once
// A small mover for stress scenes and experiments: drifts its entity at a
// fixed velocity inside an axis-aligned box and turns back at the walls
// (the velocity component that hit a wall flips). Without a Rigidbody2D it
// moves the transform each physics tick (so a trigger collider rides along);
// with one it sets the body's velocity instead. It counts the trigger
// enters it hears, each drifter its own and all of them together.
#include <cstdint>

#include "platform/component.hpp"

namespace vl {

class BoxDrifter : public Component {
    VL_COMPONENT(BoxDrifter)
public:
    vec2 velocity{0, 0};  // units per second
    vec2 boxMin{-4.5f, 0.0f};
    vec2 boxMax{4.5f, 30.0f};
    int enters_ = 0;  // trigger enters this drifter heard

    void FixedUpdate() override;
    void OnTriggerEnter(Collider& other) override;

    // Trigger enters heard by every drifter of the process since the last
    // reset (benchmarks count callbacks with it).
    static std::uint64_t totalEnters;

    // One tick of the drift: moves p by v * dt and turns back at the walls.
    static void drift(vec2& p, vec2& v, const vec2& lo, const vec2& hi, float dt);
};

}  // namespace vl
