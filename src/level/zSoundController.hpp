#pragma once
// The shared sound bank: clips several parts of the game read (the soul's
// death, the key and the door), an audio source for the ambient loop, and a
// global mute. Long-lived; its singleton rule runs in Start, not Awake, so
// in the scene where the bank first appears a component starting before it
// finds no bank and keeps its own clip.
#include "platform/audio.hpp"
#include "platform/component.hpp"
#include "platform/scene_instance.hpp"

class zSoundController : public vl::Component {
    VL_COMPONENT(zSoundController)
public:
    static vl::SceneInstance<zSoundController> instance;

    vl::SoundRef SawSoundEffect;
    vl::SoundRef DeadSoundEffect;  // read by the soul
    vl::SoundRef WindSoundEffect;
    vl::SoundRef ISE_Key;                  // read by the key
    vl::SoundRef ISE_Door;                 // read by the door
    vl::Ref<vl::AudioSource> audiosource;  // on this entity, taken at start

    void Start() override;

    // Listener volume 0 / 1.
    void Pause();
    void resume();
};
