#pragma once
// The home screen's sound control: turns all sound off and on and shows
// which in its icon.
#include <string>

#include "platform/component.hpp"
#include "platform/ui.hpp"

class zHomeController : public vl::Component {
    VL_COMPONENT(zHomeController)
public:
    vl::Ref<vl::Image> soundIcon;
    std::string spriteSoundOn = "menu_sound_on";
    std::string spriteSoundOff = "menu_sound_off";

    void Start() override;
    void f_Sound();

private:
    void showSound();
};
