/*
 * Keeps a slider and a number setting equal by comparing both, every frame, with the value they
 * last agreed on.
 */
#include "menus/zSettingSlider.hpp"

#include <cmath>

#include "platform/engine.hpp"

void zSettingSlider::describe(vl::Fields<zSettingSlider>& f) {
    f.field("key", &zSettingSlider::key).field("slider", &zSettingSlider::slider);
}
VL_REGISTER(zSettingSlider)

void zSettingSlider::Start() {
    if (!slider) slider = getComponent<vl::Slider>();
    if (vl::Slider* s = slider.get()) {
        s->value = engine().settings.getFloat(key);
        s->sync();
        shown_ = s->value;
    }
}

void zSettingSlider::Update() {
    vl::Slider* s = slider.get();
    if (!s) return;
    vl::Settings& settings = engine().settings;
    // shown_ tells which side moved. With shown_ at 0.5, a slider at 0.7 was dragged and is
    // stored; a slider still at 0.5 with the setting at 0.2 moves to 0.2. If both changed, the
    // drag wins.
    if (std::abs(s->value - shown_) > 1e-6f) {
        settings.set(key, static_cast<double>(s->value));  // the player dragged it
    } else if (const float v = settings.getFloat(key); std::abs(v - s->value) > 1e-6f) {
        s->value = v;
        s->sync();
    }
    shown_ = s->value;
}
