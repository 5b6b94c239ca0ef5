#pragma once
// The settings panel (assets/templates/prefab_SettingsPanel.json), on the
// home screen and over a level's pause panel: the master sound toggle, the
// music and effects volumes, vibration, screen shake, pausing when the
// window loses focus, the ghost of the best run and the language. Each row
// is its own control (zSettingSwitch, zSettingSlider, zSettingChoice); this
// component shows the master sound's state and closes the panel. The sound
// toggle's button is bound by each placement to the screen's own handler
// (the home screen's or the HUD's), so the screen's other sound button
// stays in step.
#include <string>

#include "platform/component.hpp"
#include "platform/ui.hpp"

class zSettingsPanel : public vl::Component {
    VL_COMPONENT(zSettingsPanel)
public:
    vl::Ref<vl::Image> soundIcon;
    std::string spriteSoundOn = "menu_sound_on";
    std::string spriteSoundOff = "menu_sound_off";

    void OnEnable() override;
    void Update() override;
    void f_Open();
    void f_Close();

private:
    void show();
};
