/*
 * Draws a chooser button as open or locked each time it is enabled, from the unlock index in the
 * progress store and the pictures held by zLevelController. Awake must have collected the labels
 * and their colours first, because OnEnable restores or dims them.
 */
#include "menus/zCircle.hpp"

#include "menus/zLevelController.hpp"
#include "platform/engine.hpp"
#include "platform/ui.hpp"
#include "progress/zMapController.hpp"

void zCircle::describe(vl::Fields<zCircle>& f) {
    f.field("circleID", &zCircle::circleID).field("lockedLabelColor", &zCircle::lockedLabelColor);
}
VL_REGISTER(zCircle)

void zCircle::Awake() {
    // Colours are read before any dimming; taken later, the locked colour could be remembered as
    // the open one.
    for (vl::Text* t : entity().getComponentsInChildren<vl::Text>(true))
        labels_.emplace_back(t, t->color);
}

void zCircle::OnEnable() {
    zLevelController* pics = zLevelController::instance.get();
    if (!pics) {
        engine().log.error("zCircle " + entity().path() +
                           ": no zLevelController in the scene; the button is not drawn");
        return;
    }
    // Without the progress store (the chooser started on its own) only the
    // first circle counts as open.
    const zMapController* store = zMapController::instance.get();
    const int u = store ? store->GetCircle_Unlock() : 0;
    // The unlock index is inclusive: with u = 2, circles 0, 1 and 2 are open. A negative circleID
    // stays locked whatever the store says.
    const bool open = circleID <= u && circleID >= 0;
    vl::Image* image = getComponent<vl::Image>();
    vl::Button* button = getComponent<vl::Button>();
    if (image) {
        const auto& on = pics->circle_ON;
        if (!open)
            image->sprite = pics->circle_OFF;
        else if (circleID < static_cast<int>(on.size()))
            image->sprite = on[static_cast<std::size_t>(circleID)];
        else {
            engine().log.error("zCircle " + entity().path() +
                               ": zLevelController has no circle_ON picture for circle " +
                               std::to_string(circleID));
            image->sprite = pics->circle_OFF;
        }
    }
    // Follows `open` and not the picture, so an open circle lacking its own picture still takes
    // presses.
    if (button) button->interactable = open;
    for (auto& [text, openColor] : labels_)
        if (vl::Text* t = text.get()) t->color = open ? openColor : lockedLabelColor;
}
