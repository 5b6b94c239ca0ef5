/*
 * Blends this entity's rotation towards the target's each frame, which slows as the gap closes.
 */
#include "hazards/zSawMachine.hpp"

#include <algorithm>

#include "platform/engine.hpp"

void zSawMachine::describe(vl::Fields<zSawMachine>& f) {
    f.field("target", &zSawMachine::target).field("speed", &zSawMachine::speed);
}
VL_REGISTER(zSawMachine)

void zSawMachine::Update() {
    if (!target) return;
    // The clamp keeps the blend within the 0 to 1 that glm::lerp accepts. Speed 0.1 at time scale
    // 0.5 covers 5% of the gap.
    const float t = std::clamp(speed * engine().time.timeScale(), 0.0f, 1.0f);
    const vl::quat from = entity().rotation();
    vl::quat to = target->rotation();
    if (glm::dot(from, to) < 0) to = -to;  // the short way round
    entity().setRotation(glm::normalize(glm::lerp(from, to, t)));
}
