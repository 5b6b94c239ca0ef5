/*
 * Counts down by frame time and loads the next scene at zero; the pending-switch check keeps later
 * frames from asking again.
 */
#include "menus/NextScreen.hpp"

#include "platform/engine.hpp"

void NextScreen::describe(vl::Fields<NextScreen>& f) {
    f.field("nextScreen", &NextScreen::nextScreen).field("countTime", &NextScreen::countTime);
}
VL_REGISTER(NextScreen)

void NextScreen::Update() {
    countTime -= engine().time.deltaTime();
    if (countTime <= 0 && !engine().scenes.switchPending())
        scene_names::load(nextScreen, "NextScreen");
}
