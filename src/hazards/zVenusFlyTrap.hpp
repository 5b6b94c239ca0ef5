#pragma once
// A fly-trap on a stalk: while the living soul is inside the plant's
// trigger zone its head draws back, turns its mouth to the soul, lunges to
// where the soul was with the left and right jaws wide, snaps them shut and
// falls back to rest. Deadly only through its head's "Enemy" collider.
#include "platform/audio.hpp"
#include "platform/component.hpp"
#include "platform/sequence.hpp"

class zVenusFlyTrap : public vl::Component {
    VL_COMPONENT(zVenusFlyTrap)
public:
    vl::Ref<vl::Entity> Head;  // moves and turns; points up at rotation 0
    vl::Ref<vl::Entity> JawLeft, JawRight;
    float StandBackSpeed = 0.4f;            // draw-back and aim (seconds)
    float AttakSpeed = 0.1f;                // lunge
    float DelayNextAttack = 0.2f;           // the jaws' snap and reopening
    float FallBackAfterAttackSpeed = 0.8f;  // return to rest
    float DelayAfterFallBack = 1;           // pause after the return; the jaws' first opening
    vl::vec3 FallBackVector3{0, 0.3f, 0};   // how far the head draws back (subtracted)
    vl::SoundRef sound_FallBack, sound_Jump, sound_Attack;  // sound_Jump is not played

    bool isAttack = false;
    vl::vec3 StartPos{0, 0, 0};       // the head's rest pose, taken before the first frame
    vl::vec3 StartRotation{0, 0, 0};  // Euler angles

    void Start() override;
    void OnEnable() override;
    void OnTriggerStay(vl::Collider& other) override;

    vl::Sequence Attack(vl::vec3 pos);
};
