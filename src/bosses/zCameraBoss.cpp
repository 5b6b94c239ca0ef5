/*
 * Eases the camera toward a scaled and shifted copy of the target's position.
 */
#include "bosses/zCameraBoss.hpp"

vl::SceneInstance<zCameraBoss> zCameraBoss::instance;

void zCameraBoss::describe(vl::Fields<zCameraBoss>& f) {
    f.field("target", &zCameraBoss::target)
        .field("smoothSpeed", &zCameraBoss::smoothSpeed)
        .field("offSet", &zCameraBoss::offSet)
        .field("followFactor", &zCameraBoss::followFactor);
}
VL_REGISTER(zCameraBoss)

void zCameraBoss::Awake() { instance.claim(this); }

void zCameraBoss::LateUpdate() {
    // A target at x 10 with factor 0.5 and offset 2 gives a goal of 7; without a target the camera
    // stays put.
    if (vl::Entity* t = target.get())
        entity().setPosition(vl::followStep(entity().position(),
                                            t->position() * followFactor + offSet, smoothSpeed));
}
