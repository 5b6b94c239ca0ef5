#pragma once
// A guardian creature that blows tornadoes: the soul entering its zone
// starts an attack (once per entry, never on a dead soul, never while one
// is under way); the attack animation's event calls InitTornado, which
// creates the tornado at the spawn point, mirrored and tilted like the
// creature.
#include "platform/audio.hpp"
#include "platform/component.hpp"
#include "platform/physics.hpp"

class zLionTornado : public vl::Component {
    VL_COMPONENT(zLionTornado)
public:
    vl::TemplateRef prefab_Tornado;       // the tornado to create
    vl::Ref<vl::Entity> Pos_InitTornado;  // where it is created
    float sizeTornado = 0.7f;             // its scale
    vl::SoundRef sound_FallBack;          // an attack begins
    vl::SoundRef sound_Jump;              // not played here
    vl::SoundRef sound_Attack;            // the tornado leaves

    void OnEnable() override { isAttack = false; }
    void OnTriggerEnter(vl::Collider& other) override;

    // Starts an attack with no checks (for animation events and bindings).
    void Attack();
    // Called by the attack animation's event.
    void InitTornado();

    vl::Sequence i_Attack();

private:
    bool isAttack = false;  // true for the 1.5 s of an attack
    void play(const vl::SoundRef& clip);
};
