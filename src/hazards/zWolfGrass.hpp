#pragma once
// A wolf-headed plant: while the living soul is inside the plant's trigger
// zone its head draws back, turns its muzzle to the soul, lunges to where
// the soul was with the upper and lower jaws agape, snaps them shut and
// falls back to rest, its eye closed while it recovers. A negative x scale
// mirrors the plant (the muzzle points right at rotation 0). Deadly only
// through its head's "Enemy" collider.
#include "platform/audio.hpp"
#include "platform/component.hpp"
#include "platform/sequence.hpp"

class zWolfGrass : public vl::Component {
    VL_COMPONENT(zWolfGrass)
public:
    vl::Ref<vl::Entity> Head;  // moves and turns; points left at rotation 0
    vl::Ref<vl::Entity> Eye;   // shown while the plant watches
    vl::Ref<vl::Entity> JawUp, JawDown;
    float StandBackSpeed = 0.4f;
    float AttakSpeed = 0.1f;
    float DelayNextAttack = 0.2f;
    float FallBackAfterAttackSpeed = 0.8f;
    float DelayAfterFallBack = 1;
    vl::vec3 FallBackVector3{0, 0.3f, 0};
    vl::SoundRef sound_FallBack, sound_Jump, sound_Attack;  // sound_Jump is not played

    bool isAttack = false;
    vl::vec3 StartPos{0, 0, 0};
    vl::vec3 StartRotation{0, 0, 0};  // Euler angles

    void Start() override;
    void OnEnable() override;
    void OnTriggerStay(vl::Collider& other) override;

    vl::Sequence Attack(vl::vec3 pos);
};
