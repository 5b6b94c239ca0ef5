/*
 * Ties the shared bite to the boss core's events. Creation records the head's rest pose, the start
 * hooks the hurt and dead handlers and launches the introduction, and from then on the reach
 * trigger starts bites while the core's calls drive the animator. Bites, animator states and the
 * win area run as separate sequences, linked only by this component's fields.
 */
#include "bosses/zBossVFT.hpp"

#include "bosses/ShowOff.hpp"
#include "hazards/bite.hpp"
#include "platform/engine.hpp"
#include "platform/physics.hpp"

void zBossVFT::describe(vl::Fields<zBossVFT>& f) {
    f.field("boss", &zBossVFT::boss)
        .field("Head", &zBossVFT::Head, vl::Required)
        .field("JawLeft", &zBossVFT::JawLeft, vl::Required)
        .field("JawRight", &zBossVFT::JawRight, vl::Required)
        .field("bossSword", &zBossVFT::bossSword)
        .field("_winArea", &zBossVFT::_winArea)
        .field("StandBackSpeed", &zBossVFT::StandBackSpeed)
        .field("AttakSpeed", &zBossVFT::AttakSpeed)
        .field("DelayNextAttack", &zBossVFT::DelayNextAttack)
        .field("FallBackAfterAttackSpeed", &zBossVFT::FallBackAfterAttackSpeed)
        .field("DelayAfterFallBack", &zBossVFT::DelayAfterFallBack)
        .field("timeWaitCamera", &zBossVFT::timeWaitCamera)
        .field("timeSoundBossAttack", &zBossVFT::timeSoundBossAttack)
        .field("timeWaitBossAttackFinish", &zBossVFT::timeWaitBossAttackFinish)
        .field("durationShakeCamera", &zBossVFT::durationShakeCamera)
        .field("sound_Scream", &zBossVFT::sound_Scream)
        .field("sound_Hurt", &zBossVFT::sound_Hurt)
        .field("sound_Dead", &zBossVFT::sound_Dead)
        .field("sound_FallBack", &zBossVFT::sound_FallBack)
        .field("sound_Jump", &zBossVFT::sound_Jump)
        .field("sound_Attack", &zBossVFT::sound_Attack)
        .field("FallBackVector3", &zBossVFT::FallBackVector3)
        .field("anim", &zBossVFT::anim, vl::Private)
        .field("animHead", &zBossVFT::animHead)
        .field("isAttack", &zBossVFT::isAttack, vl::Private)
        .field("countHurt", &zBossVFT::countHurt, vl::Private)
        .field("StartPos", &zBossVFT::StartPos, vl::Private)
        .field("StartRotation", &zBossVFT::StartRotation, vl::Private);
}
VL_REGISTER(zBossVFT)

void zBossVFT::Awake() {
    anim = entity().getComponent<vl::Animator>();
    // Without the head or a jaw there is no rest pose to take, and the jaws are left unposed.
    if (!Head || !JawLeft || !JawRight) return;
    // The rest pose is read here, before any bite has moved the head; a later reading could take a
    // lunge for the rest.
    StartPos = Head->position();
    StartRotation = Head->eulerAngles();
    poseJawsOnStart(kFlyTrapBite, biteRigOf(*this, JawLeft, JawRight));
}

void zBossVFT::Start() {
    zBoss* core = zBoss::instance.get();
    // With no core the error is logged, boss keeps what the scene gave it, and the introduction is
    // started all the same.
    if (core) {
        boss = core;
        core->hurt.assign(this, &zBossVFT::PlayHurtAnimation, "PlayHurtAnimation");
        core->dead.assign(this, &zBossVFT::PlayDeadAnimation, "PlayDeadAnimation");
    } else {
        engine().log.error("zBossVFT at \"" + entity().path() + "\": the scene has no zBoss");
    }
    bosses::ShowOffTimings t{timeWaitCamera, timeSoundBossAttack, timeWaitBossAttackFinish,
                             durationShakeCamera, sound_Scream};
    bosses::ShowOffSteps steps;
    steps.beforeRelease = [this] {
        if (vl::Animator* a = animHead.get()) a->setEnabled(false);
    };
    startSequence("ShowOff", bosses::ShowOff(*this, boss.get(), t, std::move(steps)));
}

// The flag is a condition for starting a bite, so each enabling begins with it cleared.
void zBossVFT::OnEnable() { isAttack = false; }

void zBossVFT::OnTriggerStay(vl::Collider& other) {
    // The reach does not wait for the introduction, nor look at the boss's death.
    if (!Head || !biteMayStart(other, isAttack)) return;
    startSequence("Attack", Attack(other.entity().position()));
}

// The soul's position comes in by value: it is where the soul stood when the bite began, not a
// live link to it.
vl::Sequence zBossVFT::Attack(vl::vec3 pos) {
    return biteSequence(kFlyTrapBite, biteRigOf(*this, JawLeft, JawRight), isAttack, pos);
}

// An empty clip or an absent audio subsystem simply means silence.
void zBossVFT::play(const vl::SoundRef& clip) {
    if (!clip) return;
    if (auto* audio = engine().subsystem<vl::Audio>())
        audio->playClipAtPoint(clip, entity().position());
}

// The count goes up before it is tested, so hits one and two give 1 and 2 and take the timed
// state, while the third gives 3 and takes state 2.
void zBossVFT::PlayHurtAnimation(bool value) {
    if (!value) return;
    if (vl::Animator* a = anim.get()) a->play("Boss_VFT_Hurt", 1);
    play(sound_Hurt);
    ++countHurt;
    if (countHurt > 2)
        StateAttack2();
    else
        startSequence("StateAttack1", StateAttack1());
}

// The animator is looked up again after the wait, since the reference may have emptied in that
// second.
vl::Sequence zBossVFT::StateAttack1() {
    engine().log.info("StateAttack1");
    if (vl::Animator* a = anim.get()) a->setInteger("StateAttack", 1);
    co_await vl::Wait(1);
    if (vl::Animator* a = anim.get()) a->setInteger("StateAttack", 0);
}

void zBossVFT::StateAttack2() {
    if (vl::Animator* a = anim.get()) a->setInteger("StateAttack", 2);
}

// The animator part may be skipped, but the sound and the win area do not depend on it.
void zBossVFT::PlayDeadAnimation(bool value) {
    if (!value) return;
    if (vl::Animator* a = anim.get()) {
        a->setLayerWeight(3, 0);
        a->play("Boss_VFT_Dead", 1);
    }
    play(sound_Dead);
    startSequence("InstantiateWinArea", InstantiateWinArea());
}

vl::Sequence zBossVFT::InstantiateWinArea() {
    co_await vl::Wait(1.75);
    // The position is read after the wait, so the area appears where the boss is by then.
    engine().instantiate(_winArea, entity().position(), vl::quat(1, 0, 0, 0));
}
