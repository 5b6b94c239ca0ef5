/*
 * A repeating timer only sets an animator trigger, and the bullet is fired separately in Shot, so
 * the moment of the shot follows the animation and not the timer.
 */
#include "hazards/zWolfFire.hpp"

#include "hazards/zHypnosicBullet.hpp"
#include "platform/engine.hpp"

void zWolfFire::describe(vl::Fields<zWolfFire>& f) {
    f.field("prefab_bullet", &zWolfFire::prefab_bullet)
        .field("delayTimeAtFirstAttack", &zWolfFire::delayTimeAtFirstAttack)
        .field("delayTimeBetweenAttack", &zWolfFire::delayTimeBetweenAttack)
        .field("anim", &zWolfFire::anim, vl::Private)
        .op("Attack", &zWolfFire::Attack)
        .op("Shot", &zWolfFire::Shot);
}
VL_REGISTER(zWolfFire)

void zWolfFire::Start() {
    anim = getComponent<vl::Animator>();
    if (!anim)
        engine().log.error("zWolfFire at \"" + entity().path() + "\": no Animator on this entity");
    // Attack is called by name here, the one describe gives it, so the two strings must stay the
    // same.
    invokeRepeating("Attack", delayTimeAtFirstAttack, delayTimeBetweenAttack);
}

void zWolfFire::Attack() {
    // With no Animator the timer keeps ticking but triggers nothing.
    if (vl::Animator* a = anim.get()) a->setTrigger("Attack");
}

void zWolfFire::Shot() { zHypnosicBullet::fire(entity(), prefab_bullet, facingLeft(entity())); }
