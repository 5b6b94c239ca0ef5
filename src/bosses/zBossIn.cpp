/*
 * Asks the game controller for the boss warning when something tagged "Player" enters the trigger.
 */
#include "bosses/zBossIn.hpp"

#include "level/zGameController.hpp"

void zBossIn::describe(vl::Fields<zBossIn>&) {}
VL_REGISTER(zBossIn)

void zBossIn::OnTriggerEnter(vl::Collider& other) {
    if (!other.entity().compareTag("Player")) return;
    if (zGameController* game = zGameController::instance.get()) game->f_OpenBossWarning();
}
