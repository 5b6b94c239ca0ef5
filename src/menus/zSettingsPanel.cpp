/*
 * Opens and closes the panel by activating its own entity, and mirrors the master volume on the
 * sound icon. The icon is redrawn on enable and every frame, because the volume can change outside
 * this component.
 */
#include "menus/zSettingsPanel.hpp"

#include "platform/audio.hpp"
#include "platform/engine.hpp"

void zSettingsPanel::describe(vl::Fields<zSettingsPanel>& f) {
    f.field("soundIcon", &zSettingsPanel::soundIcon)
        .field("spriteSoundOn", &zSettingsPanel::spriteSoundOn)
        .field("spriteSoundOff", &zSettingsPanel::spriteSoundOff)
        .op("f_Open", &zSettingsPanel::f_Open)
        .op("f_Close", &zSettingsPanel::f_Close);
}
VL_REGISTER(zSettingsPanel)

void zSettingsPanel::OnEnable() { show(); }
void zSettingsPanel::Update() { show(); }

void zSettingsPanel::f_Open() { entity().setActive(true); }
void zSettingsPanel::f_Close() { entity().setActive(false); }

void zSettingsPanel::show() {
    const vl::Audio* audio = engine().subsystem<vl::Audio>();
    // Without an audio service the icon shows sound on; with one, a volume above 0 counts as on.
    const bool on = !audio || audio->listenerVolume() > 0;
    if (vl::Image* icon = soundIcon.get()) icon->sprite = on ? spriteSoundOn : spriteSoundOff;
}
