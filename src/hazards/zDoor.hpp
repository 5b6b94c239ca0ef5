#pragma once
// A locked door: a solid obstacle that asks the soul to find its key while
// locked, and vanishes with a sound and a burst when the soul bumps into it
// after the key has been taken.
#include "platform/audio.hpp"
#include "platform/component.hpp"

class zDoor : public vl::Component {
    VL_COMPONENT(zDoor)
public:
    static constexpr const char* kLockedText = "找到打开这扇门的钥匙！";
    static constexpr const char* kOpenedText = "干得好!!!";

    bool isLock = true;                   // cleared by a key; a scene may start it unlocked
    vl::TemplateRef prefab_PS_Disappear;  // burst left where the door vanishes
    vl::SoundRef InteractionSoundEffect;  // replaced by the bank's ISE_Door when the bank exists

    void Start() override;
    void OnCollisionEnter(const vl::Collision& c) override;
};
