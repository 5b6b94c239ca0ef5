#include "level/zSmoothCameraFollow.hpp"

#include <algorithm>

#include "level/zPlayer.hpp"

void zSmoothCameraFollow::describe(vl::Fields<zSmoothCameraFollow>& f) {
    f.field("target", &zSmoothCameraFollow::target, vl::Private)
        .field("smoothSpeed", &zSmoothCameraFollow::smoothSpeed)
        .field("offSet", &zSmoothCameraFollow::offSet);
}
VL_REGISTER(zSmoothCameraFollow)

void zSmoothCameraFollow::Start() {
    if (zPlayer::instance) target = &zPlayer::instance->entity();
    if (!target) return;  // a level scene must hold a soul
    entity().setPosition(target->position() - vl::vec3(0, 0, 10));
    offSet = entity().position() - target->position();
}

void zSmoothCameraFollow::LateUpdate() {
    if (!target) return;
    const vl::vec3 cam = entity().position();
    const vl::vec3 goal = target->position() + offSet;
    entity().setPosition(cam + (goal - cam) * std::clamp(smoothSpeed, 0.0f, 1.0f));
}
