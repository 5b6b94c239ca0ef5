/*
 * Finds the Text on its own entity once, in Start, and writes lineSpacing to it. A later change to
 * the field does not reach the widget unless Start runs again.
 */
#include "menus/zAdjustLineSpacingForText.hpp"

#include "platform/engine.hpp"

void zAdjustLineSpacingForText::describe(vl::Fields<zAdjustLineSpacingForText>& f) {
    f.field("text", &zAdjustLineSpacingForText::text, vl::Private)
        .field("lineSpacing", &zAdjustLineSpacingForText::lineSpacing);
}
VL_REGISTER(zAdjustLineSpacingForText)

void zAdjustLineSpacingForText::Start() {
    text.reset(getComponent<vl::Text>());
    if (vl::Text* t = text.get())
        t->lineSpacing = lineSpacing;
    else
        engine().log.error("zAdjustLineSpacingForText " + entity().path() +
                           ": no Text on this entity");
}
