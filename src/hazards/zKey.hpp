#pragma once
// A door's key: a trigger that unlocks its door when the soul passes
// through it, tells the player to go back, and vanishes with a sound and a
// burst.
#include "hazards/zDoor.hpp"
#include "platform/audio.hpp"
#include "platform/component.hpp"

class zKey : public vl::Component {
    VL_COMPONENT(zKey)
public:
    static constexpr const char* kTakenText = "回到门口。";

    vl::Ref<zDoor> door;                  // the one door this key unlocks; must be set
    vl::TemplateRef prefab_PS_Disappear;  // burst left where the key vanishes
    vl::SoundRef InteractionSoundEffect;  // replaced by the bank's ISE_Key when the bank exists

    void Start() override;
    void OnTriggerEnter(vl::Collider& other) override;
};
