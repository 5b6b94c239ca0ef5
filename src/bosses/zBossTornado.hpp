#pragma once
// The tornado boss: after its introduction, an endless loop of tornado
// volleys aimed at the soul (three waves; wider ones from the third hit
// on). Tornadoes that bounce off the arena's deflectors turn "Enemy" and
// hurt it if they fly back into it. A hit answers with a ring of six
// tornadoes (one homing); death clears the arena and leaves a win area.
#include "bosses/ShowOff.hpp"
#include "bosses/zBoss.hpp"
#include "platform/audio.hpp"
#include "platform/component.hpp"

class zBossTornado : public vl::Component {
    VL_COMPONENT(zBossTornado)
public:
    vl::Ref<zBoss> boss;                  // the scene's boss core
    vl::Ref<vl::Entity> turnOffWhenDead;  // hidden just before the win area appears
    vl::Ref<vl::Entity> TornadoBounce;    // the deflectors, off at the boss's death
    vl::TemplateRef _winArea;
    vl::TemplateRef
        _TornadoAttack1;  // NOLINT(bugprone-reserved-identifier): the scene field's name
    vl::TemplateRef
        _TornadoAttack2;  // NOLINT(bugprone-reserved-identifier): the scene field's name
    float delayBetween2Waves = 0.5f;
    float delayBetween2Attack = 0.5f;
    float timeWaitCamera = 0.5f;
    float timeSoundBossAttack = 0.5f;
    float timeWaitBossAttackFinish = 0.5f;
    float durationShakeCamera = 2.5f;
    float timeStartAttack = 0.5f;
    vl::SoundRef sound_Scream;
    vl::SoundRef sound_Hurt;
    vl::SoundRef sound_Dead;
    vl::SoundRef sound_FallBack;  // not played by this boss
    vl::SoundRef sound_Jump;      // not played by this boss
    vl::SoundRef sound_Attack;    // not played by this boss

    void Awake() override;
    void Start() override;

    void reCallAttackAction();
    void InstantiateTornadoAttack1(const vl::vec3& direction);
    void InstantiateTornadoAttack2(const vl::vec3& direction);
    void PlayHurtAction(bool value);
    void PlayDeadAction(bool value);

    vl::Sequence Attack1();
    vl::Sequence Attack2();
    vl::Sequence AttackWhenHurt();
    vl::Sequence InstantiateWinArea();

    int hurtCount() const { return countHurt; }

private:
    vl::vec3 StartPos{0, 0, 0};
    int countHurt = 0;  // hurt events so far; picks the volley

    vl::vec3 aim() const;  // soul − boss
    void launchAt(const vl::vec3& d, float degrees);
    void play(const vl::SoundRef& clip);
};
