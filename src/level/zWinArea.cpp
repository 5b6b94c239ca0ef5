/*
 * Turns a trigger contact by an entity tagged "Player" into a win on the scene's zGameController;
 * without one, an error line is logged.
 */
#include "level/zWinArea.hpp"

#include "level/zGameController.hpp"
#include "platform/engine.hpp"
#include "platform/physics.hpp"

void zWinArea::describe(vl::Fields<zWinArea>&) {}
VL_REGISTER(zWinArea)

void zWinArea::OnTriggerEnter(vl::Collider& other) {
    if (other.entity().tag() != "Player") return;
    if (zGameController* gc = zGameController::instance.get())
        gc->f_Win();
    else
        engine().log.error("zWinArea: no zGameController in the scene; the win is lost");
}
