/*
 * Steers toward the soul by rewriting the direction before each shared tornado step. Ageing,
 * bouncing and vanishing on the boss come from the straight tornado's helpers.
 */
#include "bosses/zBossTornado_Attack2.hpp"

#include "bosses/zBossTornado_Attack1.hpp"
#include "level/zPlayer.hpp"

void zBossTornado_Attack2::describe(vl::Fields<zBossTornado_Attack2>& f) {
    f.field("timeCountDownToDestroy", &zBossTornado_Attack2::timeCountDownToDestroy)
        .field("speed", &zBossTornado_Attack2::speed)
        .field("direction", &zBossTornado_Attack2::direction)
        .field("target", &zBossTornado_Attack2::target, vl::Private)
        .field("timeCountDownToDestroy_Temp", &zBossTornado_Attack2::timeCountDownToDestroy_Temp,
               vl::Private);
}
VL_REGISTER(zBossTornado_Attack2)

void zBossTornado_Attack2::Start() {
    if (zPlayer* soul = zPlayer::instance.get()) target = &soul->entity();
    timeCountDownToDestroy_Temp = timeCountDownToDestroy;
    direction = bosses::unitOrZero(direction);
}

// The stored direction is the raw offset, so it is made unit length for the step: (3,4,0) flies as
// (0.6,0.8,0), and distance never changes the speed.
void zBossTornado_Attack2::Update() {
    // Without a soul it keeps its last course.
    if (vl::Entity* t = target.get()) direction = t->position() - entity().position();
    bosses::tornadoStep(*this, bosses::unitOrZero(direction), speed, timeCountDownToDestroy);
}

void zBossTornado_Attack2::OnTriggerEnter(vl::Collider& other) {
    // The bounce result is dropped because the course is aimed afresh anyway.
    bosses::tornadoContact(*this, other, timeCountDownToDestroy, timeCountDownToDestroy_Temp);
}
