/*
 * Start finds the body and switches its simulation off, and the soul's entry switches it back on.
 * If no body is found, rock_ stays empty and the trigger does nothing.
 */
#include "hazards/zTRF_TrapRockFall.hpp"

#include "platform/engine.hpp"

void zTRF_TrapRockFall::describe(vl::Fields<zTRF_TrapRockFall>&) {}
VL_REGISTER(zTRF_TrapRockFall)

void zTRF_TrapRockFall::Start() {
    rock_ = entity().getComponentInChildren<vl::Rigidbody2D>();
    if (!rock_) {
        engine().log.error("zTRF_TrapRockFall at \"" + entity().path() +
                           "\": no Rigidbody2D on it or its descendants to hold");
        return;
    }
    rock_->setSimulated(false);
}

void zTRF_TrapRockFall::OnTriggerEnter(vl::Collider& other) {
    if (!other.entity().compareTag("Player")) return;
    if (vl::Rigidbody2D* body = rock_.get()) body->setSimulated(true);
}
