/*
 * Links a repeating timer to an animation: Start finds the animator and schedules Attack by name,
 * and Attack only sets a trigger. The shot is made in Shot, so the rhythm of the timer reaches the
 * bullets through the animation alone.
 */
#include "hazards/zHypnosicFlower.hpp"

#include "hazards/zHypnosicBullet.hpp"
#include "platform/engine.hpp"

void zHypnosicFlower::describe(vl::Fields<zHypnosicFlower>& f) {
    f.field("prefab_bullet", &zHypnosicFlower::prefab_bullet)
        .field("delayTimeBetweenAttack", &zHypnosicFlower::delayTimeBetweenAttack)
        .field("anim", &zHypnosicFlower::anim, vl::Private)
        .op("Attack", &zHypnosicFlower::Attack)
        .op("Shot", &zHypnosicFlower::Shot);
}
VL_REGISTER(zHypnosicFlower)

void zHypnosicFlower::Start() {
    anim = getComponent<vl::Animator>();
    if (!anim)
        engine().log.error("zHypnosicFlower at \"" + entity().path() +
                           "\": no Animator on this entity");
    // Scheduled after anim is taken, so the first Attack, due with no delay, finds it.
    invokeRepeating("Attack", 0, delayTimeBetweenAttack);
}

void zHypnosicFlower::Attack() {
    if (vl::Animator* a = anim.get()) a->setTrigger("Attack");
}

void zHypnosicFlower::Shot() { zHypnosicBullet::fire(entity(), prefab_bullet, entity().up()); }
