#pragma once
// The wolf boss: runs the boss introduction, answers a hurt with a yelp
// and its death with a howl, and on dying leaves the arena: its entity goes
// (at the end of the frame) and a win area appears where it stood. It
// never attacks itself; the fire heads and the creeps of its arena do.
#include "bosses/ShowOff.hpp"
#include "bosses/zBoss.hpp"
#include "platform/audio.hpp"
#include "platform/component.hpp"

class zBossWolf : public vl::Component {
    VL_COMPONENT(zBossWolf)
public:
    vl::Ref<zBoss> boss;  // the scene's boss core, taken before the first frame
    vl::TemplateRef _winArea;
    // Kept for the scene files; nothing reads them.
    float StandBackSpeed = 0.4f;
    float AttakSpeed = 0.1f;
    float DelayNextAttack = 0.2f;
    float FallBackAfterAttackSpeed = 0.8f;
    float DelayAfterFallBack = 1;
    float timeWaitCamera = 0.5f;
    float timeSoundBossAttack = 0.5f;
    float timeWaitBossAttackFinish = 0.5f;
    float durationShakeCamera = 2.5f;
    vl::SoundRef sound_Scream;
    vl::SoundRef sound_Hurt;
    vl::SoundRef sound_Dead;

    void Start() override;

    void PlayHurtAnimation(bool value);
    void PlayDeadAnimation(bool value);
    void InstantiateWinArea();

    int hurtCount() const { return countHurt; }

private:
    int countHurt = 0;
    void play(const vl::SoundRef& clip);
};
