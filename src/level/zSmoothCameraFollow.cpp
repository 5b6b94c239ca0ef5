#include "level/zSmoothCameraFollow.hpp"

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
    entity().setPosition(
        vl::followStep(entity().position(), target->position() + offSet, smoothSpeed));
}
