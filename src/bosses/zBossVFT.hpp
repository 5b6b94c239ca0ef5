#pragma once
// The fly-trap boss: a head with a left and a right jaw that bites like the
// fly-trap (the same bite, shared) whenever the living soul stays within
// its reach trigger, on this entity. After its introduction it answers the
// boss core's hits (the hurt state, and "StateAttack" 1 for a second on
// the first two hits, 2 for good from the third) and its death (layer 3
// off, the dead state, and a win area 1.75 s later). Neither stops a bite
// under way: a soul within reach can still be bitten by the dead boss. The
// arena's blocks (zRockFallSaw_BossVFT) are what hurt it.
#include "bosses/zBoss.hpp"
#include "platform/animation.hpp"
#include "platform/audio.hpp"
#include "platform/component.hpp"
#include "platform/sequence.hpp"

class zBossVFT : public vl::Component {
    VL_COMPONENT(zBossVFT)
public:
    vl::Ref<zBoss> boss;       // the scene's boss core, taken before the first frame
    vl::Ref<vl::Entity> Head;  // draws back, turns and lunges; points up at rotation 0
    vl::Ref<vl::Entity> JawLeft, JawRight;
    vl::Ref<vl::Entity> bossSword;  // read by nothing
    vl::TemplateRef _winArea;
    float StandBackSpeed = 0.4f;            // draw-back and aim (seconds)
    float AttakSpeed = 0.1f;                // lunge
    float DelayNextAttack = 0.2f;           // the jaws' snap and reopening
    float FallBackAfterAttackSpeed = 0.8f;  // return to rest
    float DelayAfterFallBack = 1;           // pause after the return; the jaws' first opening
    float timeWaitCamera = 0.5f;
    float timeSoundBossAttack = 0.5f;
    float timeWaitBossAttackFinish = 0.5f;
    float durationShakeCamera = 2.5f;
    vl::SoundRef sound_Scream, sound_Hurt, sound_Dead;
    vl::SoundRef sound_FallBack, sound_Jump, sound_Attack;  // sound_Jump is not played
    vl::vec3 FallBackVector3{0, 0.3f, 0};  // how far the head draws back (subtracted)
    vl::Ref<vl::Animator> anim;            // this entity's state machine, taken on creation
    vl::Ref<vl::Animator> animHead;        // the head's, disabled when the introduction ends

    bool isAttack = false;            // a lunge under way
    int countHurt = 0;                // hurt events so far
    vl::vec3 StartPos{0, 0, 0};       // the head's rest pose, taken on creation
    vl::vec3 StartRotation{0, 0, 0};  // Euler angles

    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void OnTriggerStay(vl::Collider& other) override;

    void PlayHurtAnimation(bool value);
    void PlayDeadAnimation(bool value);
    void StateAttack2();

    vl::Sequence Attack(vl::vec3 pos);
    vl::Sequence StateAttack1();
    vl::Sequence InstantiateWinArea();

private:
    void play(const vl::SoundRef& clip);
};
