/*
 * Flips a true/false setting and draws its state on an image and a label. The component holds no
 * copy of the state: f_Flip writes the opposite of what is stored, and show() reads the setting
 * afresh, so switches on the same key agree.
 */
#include "menus/zSettingSwitch.hpp"

#include "platform/engine.hpp"

void zSettingSwitch::describe(vl::Fields<zSettingSwitch>& f) {
    f.field("key", &zSettingSwitch::key)
        .field("image", &zSettingSwitch::image)
        .field("label", &zSettingSwitch::label)
        .field("spriteOn", &zSettingSwitch::spriteOn)
        .field("spriteOff", &zSettingSwitch::spriteOff)
        .field("textOn", &zSettingSwitch::textOn)
        .field("textOff", &zSettingSwitch::textOff)
        .op("f_Flip", &zSettingSwitch::f_Flip);
}
VL_REGISTER(zSettingSwitch)

void zSettingSwitch::Start() {
    if (!image) image = getComponent<vl::Image>();
    show();
}

void zSettingSwitch::Update() { show(); }

void zSettingSwitch::f_Flip() {
    vl::Settings& s = engine().settings;
    s.set(key, !s.getBool(key));
    show();
}

void zSettingSwitch::show() {
    const bool on = engine().settings.getBool(key);
    // Image and label are each optional and drawn independently, so a switch may have just one of
    // them.
    if (vl::Image* i = image.get()) i->sprite = on ? spriteOn : spriteOff;
    if (vl::Text* t = label.get()) t->text = on ? textOn : textOff;
}
