#pragma once
// A volume slider of the settings panel: the slider on this entity and a
// number setting from 0 to 1 ("musicVolume", "effectsVolume") follow each
// other. A drag writes the setting at once (the mixer hears it within the
// frame); a setting changed elsewhere moves the slider.
#include <string>

#include "platform/component.hpp"
#include "platform/ui.hpp"

class zSettingSlider : public vl::Component {
    VL_COMPONENT(zSettingSlider)
public:
    std::string key;
    vl::Ref<vl::Slider> slider;  // default: the slider on this entity

    void Start() override;
    void Update() override;

private:
    float shown_ = -1;  // the value the slider had when last in step
};
