/*
 * Hands the soul's contact on to the scene's zGameController as a circle win. The contact is
 * logged first, so the log shows it even when no controller takes the win.
 */
#include "level/zWinAreaNextCircle.hpp"

#include "level/zGameController.hpp"
#include "platform/engine.hpp"
#include "platform/physics.hpp"

void zWinAreaNextCircle::describe(vl::Fields<zWinAreaNextCircle>&) {}
VL_REGISTER(zWinAreaNextCircle)

void zWinAreaNextCircle::OnTriggerEnter(vl::Collider& other) {
    if (other.entity().tag() != "Player") return;
    engine().log.info("zWinAreaNextCircle: the soul reached the end of the circle");
    if (zGameController* gc = zGameController::instance.get())
        gc->f_WinToNextCircle();
    else
        engine().log.error("zWinAreaNextCircle: no zGameController in the scene; the win is lost");
}
