/*
 * Writes this button's value to a text setting when pressed and shows whether the setting equals
 * it. Buttons that share a key need no link to each other: each compares the setting again every
 * frame, so choosing one unmarks the rest.
 */
#include "menus/zSettingChoice.hpp"

#include "platform/engine.hpp"

void zSettingChoice::describe(vl::Fields<zSettingChoice>& f) {
    f.field("key", &zSettingChoice::key)
        .field("value", &zSettingChoice::value)
        .field("image", &zSettingChoice::image)
        .field("spriteChosen", &zSettingChoice::spriteChosen)
        .field("spriteOther", &zSettingChoice::spriteOther)
        .op("f_Choose", &zSettingChoice::f_Choose);
}
VL_REGISTER(zSettingChoice)

void zSettingChoice::Start() {
    if (!image) image = getComponent<vl::Image>();
    show();
}

void zSettingChoice::Update() { show(); }

void zSettingChoice::f_Choose() {
    engine().settings.set(key, value);
    show();
}

void zSettingChoice::show() {
    if (vl::Image* i = image.get())
        i->sprite = engine().settings.getString(key) == value ? spriteChosen : spriteOther;
}
