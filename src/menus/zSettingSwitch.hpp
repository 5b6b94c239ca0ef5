#pragma once
// An on/off button of the settings panel: flips one true/false setting
// (settings.hpp) and shows it, the on or off picture on its image and
// "开" / "关" on its label. It follows the setting every frame, so it is
// right however the setting changed.
#include <string>

#include "platform/component.hpp"
#include "platform/ui.hpp"

class zSettingSwitch : public vl::Component {
    VL_COMPONENT(zSettingSwitch)
public:
    std::string key;           // the setting, e.g. "vibration"
    vl::Ref<vl::Image> image;  // default: the image on this entity
    vl::Ref<vl::Text> label;
    std::string spriteOn = "menu_pill_yes";
    std::string spriteOff = "menu_pill_no";
    std::string textOn = "开";
    std::string textOff = "关";

    void Start() override;
    void Update() override;
    void f_Flip();

private:
    void show();
};
