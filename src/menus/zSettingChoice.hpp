#pragma once
// One choice of a text setting in the settings panel (the language: one
// button for "zh", one for "en"): pressing it selects its value, and its
// image shows whether it is the selected one.
#include <string>

#include "platform/component.hpp"
#include "platform/ui.hpp"

class zSettingChoice : public vl::Component {
    VL_COMPONENT(zSettingChoice)
public:
    std::string key;           // the setting, e.g. "language"
    std::string value;         // what this button selects, e.g. "en"
    vl::Ref<vl::Image> image;  // default: the image on this entity
    std::string spriteChosen = "menu_pill_yes";
    std::string spriteOther = "menu_pill_no";

    void Start() override;
    void Update() override;
    void f_Choose();

private:
    void show();
};
