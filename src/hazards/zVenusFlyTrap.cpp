/*
 * Connects the plant's scene fields to the shared bite code. Start records the head's rest pose
 * and sets the jaws, a soul staying in the zone starts the Attack sequence, and the bite helpers
 * do the rest with the fly trap's own settings, kFlyTrapBite. The isAttack flag is what the
 * trigger check and the sequence have in common.
 */
#include "hazards/zVenusFlyTrap.hpp"

#include "hazards/bite.hpp"
#include "platform/engine.hpp"
#include "platform/physics.hpp"

void zVenusFlyTrap::describe(vl::Fields<zVenusFlyTrap>& f) {
    f.field("Head", &zVenusFlyTrap::Head, vl::Required)
        .field("JawLeft", &zVenusFlyTrap::JawLeft, vl::Required)
        .field("JawRight", &zVenusFlyTrap::JawRight, vl::Required)
        .field("StandBackSpeed", &zVenusFlyTrap::StandBackSpeed)
        .field("AttakSpeed", &zVenusFlyTrap::AttakSpeed)
        .field("DelayNextAttack", &zVenusFlyTrap::DelayNextAttack)
        .field("FallBackAfterAttackSpeed", &zVenusFlyTrap::FallBackAfterAttackSpeed)
        .field("DelayAfterFallBack", &zVenusFlyTrap::DelayAfterFallBack)
        .field("FallBackVector3", &zVenusFlyTrap::FallBackVector3)
        .field("sound_FallBack", &zVenusFlyTrap::sound_FallBack)
        .field("sound_Jump", &zVenusFlyTrap::sound_Jump)
        .field("sound_Attack", &zVenusFlyTrap::sound_Attack)
        .field("isAttack", &zVenusFlyTrap::isAttack, vl::Private)
        .field("StartPos", &zVenusFlyTrap::StartPos, vl::Private)
        .field("StartRotation", &zVenusFlyTrap::StartRotation, vl::Private);
}
VL_REGISTER(zVenusFlyTrap)

void zVenusFlyTrap::Start() {
    if (!Head || !JawLeft || !JawRight) return;
    StartPos = Head->position();
    StartRotation = Head->eulerAngles();
    poseJawsOnStart(kFlyTrapBite, biteRigOf(*this, JawLeft, JawRight));
}

// Done on every enable, so a flag left true by a bite under way does not carry over into the next
// activation.
void zVenusFlyTrap::OnEnable() { isAttack = false; }

// Uses the stay event and not the entry, so a soul that remains in the zone can be bitten again
// without leaving first.
void zVenusFlyTrap::OnTriggerStay(vl::Collider& other) {
    if (!Head || !biteMayStart(other, isAttack)) return;
    // The soul's position is read once, when the bite starts; what it does afterwards does not
    // change the pos given to the sequence.
    startSequence("Attack", Attack(other.entity().position()));
}

vl::Sequence zVenusFlyTrap::Attack(vl::vec3 pos) {
    return biteSequence(kFlyTrapBite, biteRigOf(*this, JawLeft, JawRight), isAttack, pos);
}
