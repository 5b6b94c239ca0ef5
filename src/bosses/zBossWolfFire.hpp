#pragma once
// A fire-breathing wolf head of the wolf boss's arena. While the soul is in
// its zone (this entity's trigger) the head turns to it and breathes one
// fireball along its muzzle: the wolf-grass bite without the draw-back and
// the lunge. The fireball starts from this entity, not from the head.
#include "platform/audio.hpp"
#include "platform/component.hpp"
#include "platform/physics.hpp"
#include "platform/sequence.hpp"

class zBossWolfFire : public vl::Component {
    VL_COMPONENT(zBossWolfFire)
public:
    vl::TemplateRef _bullet;   // the fireball, with a zHypnosicBullet
    vl::Ref<vl::Entity> Head;  // turns to aim
    vl::Ref<vl::Entity> Eye;   // shown while the head watches
    vl::Ref<vl::Entity> JawUp, JawDown;
    float StandBackSpeed = 0.4f;              // the aim
    float AttakSpeed = 0.1f;                  // the jaws opening
    float DelayNextAttack = 0.2f;             // pause after the snap
    float FallBackAfterAttackSpeed = 0.8f;    // the turn back to rest
    float DelayAfterFallBack = 1;             // pause after it
    vl::vec3 FallBackVector3{0, 0.3f, 0};     // not used: the head never draws back
    vl::SoundRef sound_FallBack, sound_Jump;  // not played
    vl::SoundRef sound_Attack;                // the breath
    bool isAttack = false;
    vl::vec3 StartPos{0, 0, 0};
    vl::vec3 StartRotation{0, 0, 0};  // Euler angles of the head at rest

    void Start() override;
    void OnEnable() override;
    void OnTriggerStay(vl::Collider& other) override;

    vl::Sequence Attack();
    // A fireball along this entity's own facing (for an animation event).
    void Shot();
};
