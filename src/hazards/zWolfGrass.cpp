/*
 * Starts a bite when biteMayStart accepts the collider that stays in the trigger zone. The class
 * itself holds only the rest pose, the timings and the isAttack flag; the movement comes from the
 * shared biteSequence, run with the kWolfGrassBite settings.
 */
#include "hazards/zWolfGrass.hpp"

#include "hazards/bite.hpp"
#include "platform/engine.hpp"
#include "platform/physics.hpp"

void zWolfGrass::describe(vl::Fields<zWolfGrass>& f) {
    f.field("Head", &zWolfGrass::Head, vl::Required)
        .field("Eye", &zWolfGrass::Eye, vl::Required)
        .field("JawUp", &zWolfGrass::JawUp, vl::Required)
        .field("JawDown", &zWolfGrass::JawDown, vl::Required)
        .field("StandBackSpeed", &zWolfGrass::StandBackSpeed)
        .field("AttakSpeed", &zWolfGrass::AttakSpeed)
        .field("DelayNextAttack", &zWolfGrass::DelayNextAttack)
        .field("FallBackAfterAttackSpeed", &zWolfGrass::FallBackAfterAttackSpeed)
        .field("DelayAfterFallBack", &zWolfGrass::DelayAfterFallBack)
        .field("FallBackVector3", &zWolfGrass::FallBackVector3)
        .field("sound_FallBack", &zWolfGrass::sound_FallBack)
        .field("sound_Jump", &zWolfGrass::sound_Jump)
        .field("sound_Attack", &zWolfGrass::sound_Attack)
        .field("isAttack", &zWolfGrass::isAttack, vl::Private)
        .field("StartPos", &zWolfGrass::StartPos, vl::Private)
        .field("StartRotation", &zWolfGrass::StartRotation, vl::Private);
}
VL_REGISTER(zWolfGrass)

void zWolfGrass::Start() {
    if (!Head || !JawUp || !JawDown || !Eye) return;
    StartPos = Head->position();
    StartRotation = Head->eulerAngles();
    Eye->setActive(true);
}

void zWolfGrass::OnEnable() {
    // If an earlier bite was cut short with the flag set or the eye hidden, enabling the plant
    // puts both back, so it can watch and bite again.
    isAttack = false;
    vl::setActive(Eye, true);
}

void zWolfGrass::OnTriggerStay(vl::Collider& other) {
    if (!Head || !biteMayStart(other, isAttack)) return;
    // The position is copied as the bite starts, so the lunge goes to where the soul stood then,
    // however it moves afterwards.
    startSequence("Attack", Attack(other.entity().position()));
}

vl::Sequence zWolfGrass::Attack(vl::vec3 pos) {
    return biteSequence(kWolfGrassBite, biteRigOf(*this, JawUp, JawDown, Eye), isAttack, pos);
}
