/*
 * Runs the shared bite with the wolf-fire settings and hangs the shot on it as a callback. The
 * trigger starts the sequence, which gets the attack flag, the head, the jaws and the eye, and the
 * callback fires the bullet. Shot takes a shorter way, straight to the bullet.
 */
#include "bosses/zBossWolfFire.hpp"

#include "hazards/bite.hpp"
#include "hazards/zHypnosicBullet.hpp"
#include "platform/engine.hpp"

void zBossWolfFire::describe(vl::Fields<zBossWolfFire>& f) {
    f.field("_bullet", &zBossWolfFire::_bullet)
        .field("Head", &zBossWolfFire::Head, vl::Required)
        .field("Eye", &zBossWolfFire::Eye, vl::Required)
        .field("JawUp", &zBossWolfFire::JawUp, vl::Required)
        .field("JawDown", &zBossWolfFire::JawDown, vl::Required)
        .field("StandBackSpeed", &zBossWolfFire::StandBackSpeed)
        .field("AttakSpeed", &zBossWolfFire::AttakSpeed)
        .field("DelayNextAttack", &zBossWolfFire::DelayNextAttack)
        .field("FallBackAfterAttackSpeed", &zBossWolfFire::FallBackAfterAttackSpeed)
        .field("DelayAfterFallBack", &zBossWolfFire::DelayAfterFallBack)
        .field("FallBackVector3", &zBossWolfFire::FallBackVector3)
        .field("sound_FallBack", &zBossWolfFire::sound_FallBack)
        .field("sound_Jump", &zBossWolfFire::sound_Jump)
        .field("sound_Attack", &zBossWolfFire::sound_Attack)
        .field("isAttack", &zBossWolfFire::isAttack, vl::Private)
        .field("StartPos", &zBossWolfFire::StartPos, vl::Private)
        .field("StartRotation", &zBossWolfFire::StartRotation, vl::Private)
        .op("Shot", &zBossWolfFire::Shot);
}
VL_REGISTER(zBossWolfFire)

void zBossWolfFire::Start() {
    // All four parts are needed: if one is missing, the rest pose stays at zero.
    if (!Head || !JawUp || !JawDown || !Eye) return;
    StartPos = Head->position();
    StartRotation = Head->eulerAngles();
    Eye->setActive(true);
}

// Clears the flag that takes part in admitting a new bite, and shows the eye again.
void zBossWolfFire::OnEnable() {
    isAttack = false;
    vl::setActive(Eye, true);
}

void zBossWolfFire::OnTriggerStay(vl::Collider& other) {
    if (!Head || !biteMayStart(other, isAttack)) return;
    startSequence("Attack", Attack());
}

vl::Sequence zBossWolfFire::Attack() {
    // The callback runs later, within the sequence, so it holds a checked reference instead of a
    // bare pointer and fires nothing if this component or its head has gone.
    vl::Ref<zBossWolfFire> self(this);
    return biteSequence(
        kWolfFireBite, biteRigOf(*this, JawUp, JawDown, Eye), isAttack, vl::vec3(0), [self] {
            if (zBossWolfFire* s = self.get(); s && s->Head)
                zHypnosicBullet::fire(s->entity(), s->_bullet, facingLeft(*s->Head));
        });
}

// Needs no head and leaves the attack flag alone, so it can fire during a bite.
void zBossWolfFire::Shot() { zHypnosicBullet::fire(entity(), _bullet, facingLeft(entity())); }
