/*
 * On contact with the "Player" entity, isLock decides between a message alone and a message
 * followed by the door's exit through hazards::vanish.
 */
#include "hazards/zDoor.hpp"

#include "hazards/door_key.hpp"
#include "level/zSoundController.hpp"
#include "platform/engine.hpp"

void zDoor::describe(vl::Fields<zDoor>& f) {
    f.field("isLock", &zDoor::isLock)
        .field("prefab_PS_Disappear", &zDoor::prefab_PS_Disappear)
        .field("InteractionSoundEffect", &zDoor::InteractionSoundEffect);
}
VL_REGISTER(zDoor)

void zDoor::Start() {
    if (zSoundController* bank = zSoundController::instance.get())
        InteractionSoundEffect = bank->ISE_Door;
}

void zDoor::OnCollisionEnter(const vl::Collision& c) {
    if (!c.entity || !c.entity->compareTag("Player")) return;
    // Opened by an earlier contact of this frame: already on its way out.
    if (entity().pendingDestroy()) return;
    if (isLock) {
        // The door stays solid, so a new contact while locked shows the message again.
        hazards::showMessage(kLockedText);
        return;
    }
    hazards::showMessage(kOpenedText);
    // Comes last because it destroys this entity.
    hazards::vanish(entity(), InteractionSoundEffect, prefab_PS_Disappear);
}
