/*
 * Switches the listener volume between 0 and 1 and mirrors it in the icon. No separate flag is
 * kept; the volume itself is the state.
 */
#include "menus/zHomeController.hpp"

#include "platform/audio.hpp"
#include "platform/engine.hpp"

void zHomeController::describe(vl::Fields<zHomeController>& f) {
    f.field("soundIcon", &zHomeController::soundIcon)
        .field("spriteSoundOn", &zHomeController::spriteSoundOn)
        .field("spriteSoundOff", &zHomeController::spriteSoundOff)
        .op("f_Sound", &zHomeController::f_Sound);
}
VL_REGISTER(zHomeController)

void zHomeController::Start() { showSound(); }

void zHomeController::f_Sound() {
    // Any volume above zero counts as on, so 0.4 goes to 0 and then comes back as 1.
    if (vl::Audio* audio = engine().subsystem<vl::Audio>())
        audio->setListenerVolume(audio->listenerVolume() > 0 ? 0.0f : 1.0f);
    showSound();
}

void zHomeController::showSound() {
    const vl::Audio* audio = engine().subsystem<vl::Audio>();
    const bool on = !audio || audio->listenerVolume() > 0;
    if (vl::Image* icon = soundIcon.get()) icon->sprite = on ? spriteSoundOn : spriteSoundOff;
}
