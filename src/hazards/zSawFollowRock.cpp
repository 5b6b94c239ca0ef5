/*
 * Start measures the offset once and LateUpdate adds it to the target's position. Only position is
 * followed, so a turn of the target does not swing the saw.
 */
#include "hazards/zSawFollowRock.hpp"

#include "platform/engine.hpp"

void zSawFollowRock::describe(vl::Fields<zSawFollowRock>& f) {
    f.field("target", &zSawFollowRock::target, vl::Required)
        .field("offSet", &zSawFollowRock::offSet);
}
VL_REGISTER(zSawFollowRock)

void zSawFollowRock::Start() {
    if (!target) return;
    offSet = entity().position() - target->position();
}

void zSawFollowRock::LateUpdate() {
    if (target) entity().setPosition(target->position() + offSet);
}
