/*
 * Attacks run through the Animator: a repeating call sets its "Attack" trigger, and Shot1 and
 * Shot2 each spawn a bullet when called. A "Boss" contact ends the repetition and sets "Dead"; the
 * entity itself stays until dead() runs.
 */
#include "bosses/zWolfFire_Creep.hpp"

#include "bosses/zBossWolf_Bullet.hpp"
#include "hazards/zHypnosicBullet.hpp"
#include "platform/engine.hpp"

void zWolfFire_Creep::describe(vl::Fields<zWolfFire_Creep>& f) {
    f.field("prefab_bullet1", &zWolfFire_Creep::prefab_bullet1)
        .field("prefab_bullet2", &zWolfFire_Creep::prefab_bullet2)
        .field("delayTimeAtFirstAttack", &zWolfFire_Creep::delayTimeAtFirstAttack)
        .field("delayTimeBetweenAttack", &zWolfFire_Creep::delayTimeBetweenAttack)
        .field("anim", &zWolfFire_Creep::anim, vl::Private)
        .op("Attack", &zWolfFire_Creep::Attack)
        .op("Shot1", &zWolfFire_Creep::Shot1)
        .op("Shot2", &zWolfFire_Creep::Shot2)
        .op("dead", &zWolfFire_Creep::dead);
}
VL_REGISTER(zWolfFire_Creep)

void zWolfFire_Creep::Start() {
    anim = getComponent<vl::Animator>();
    if (!anim)
        engine().log.error("zWolfFire_Creep at \"" + entity().path() +
                           "\": no Animator on this entity");
    // Delays of 1 and 2 set the trigger about 1, 3 and 5 seconds after this call.
    invokeRepeating("Attack", delayTimeAtFirstAttack, delayTimeBetweenAttack);
}

void zWolfFire_Creep::Attack() {
    if (vl::Animator* a = anim.get()) a->setTrigger("Attack");
}

void zWolfFire_Creep::Shot1() {
    // The facing is read at each shot, so turning the wolf redirects the next one.
    zHypnosicBullet::fire(entity(), prefab_bullet1, facingLeft(entity()));
}

void zWolfFire_Creep::Shot2() {
    zBossWolf_Bullet::fire(entity(), prefab_bullet2, facingLeft(entity()));
}

void zWolfFire_Creep::dead() { entity().destroy(); }

void zWolfFire_Creep::OnTriggerEnter(vl::Collider& other) {
    if (!other.entity().compareTag("Boss")) return;
    engine().log.info("Catch Boss Attack");
    // Comes before the death trigger so that no later repetition sets "Attack" on a dying wolf.
    cancelInvoke();
    if (vl::Animator* a = anim.get()) a->setTrigger("Dead");
}
