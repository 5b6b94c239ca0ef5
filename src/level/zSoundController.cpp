#include "level/zSoundController.hpp"

#include "platform/engine.hpp"

vl::SceneInstance<zSoundController> zSoundController::instance;

void zSoundController::describe(vl::Fields<zSoundController>& f) {
    f.field("SawSoundEffect", &zSoundController::SawSoundEffect)
        .field("DeadSoundEffect", &zSoundController::DeadSoundEffect)
        .field("WindSoundEffect", &zSoundController::WindSoundEffect)
        .field("ISE_Key", &zSoundController::ISE_Key)
        .field("ISE_Door", &zSoundController::ISE_Door)
        .field("audiosource", &zSoundController::audiosource, vl::Private)
        .op("Pause", &zSoundController::Pause)
        .op("resume", &zSoundController::resume);
}
VL_REGISTER(zSoundController)

void zSoundController::Start() {
    // Singleton rule, run here and not on creation: in the scene where the
    // bank first appears, a reader starting before it keeps its own clip.
    // A later copy removes its own entity at the end of the frame.
    instance.claimLongLived(this);
    audiosource = getComponent<vl::AudioSource>();
    resume();
}

void zSoundController::Pause() {
    if (auto* audio = engine().subsystem<vl::Audio>()) audio->setListenerVolume(0.0f);
}

void zSoundController::resume() {
    if (auto* audio = engine().subsystem<vl::Audio>()) audio->setListenerVolume(1.0f);
}
