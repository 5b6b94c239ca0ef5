#include "hazards/zKey.hpp"

#include "hazards/door_key.hpp"
#include "level/zSoundController.hpp"
#include "platform/engine.hpp"
#include "platform/physics.hpp"

void zKey::describe(vl::Fields<zKey>& f) {
    f.field("door", &zKey::door, vl::Required)
        .field("prefab_PS_Disappear", &zKey::prefab_PS_Disappear)
        .field("InteractionSoundEffect", &zKey::InteractionSoundEffect);
}
VL_REGISTER(zKey)

void zKey::Start() {
    if (zSoundController* bank = zSoundController::instance.get())
        InteractionSoundEffect = bank->ISE_Key;
}

void zKey::OnTriggerEnter(vl::Collider& other) {
    if (!other.entity().compareTag("Player")) return;
    if (entity().pendingDestroy()) return;  // taken earlier this frame
    hazards::showMessage(kTakenText);
    // A key without a door (never from a scene, which is refused without
    // one; made at run time from the template) stays where it is. A door
    // already opened (by another key of it) is simply gone.
    if (!door.token()) return;
    if (zDoor* d = door.get()) d->isLock = false;
    hazards::vanish(entity(), InteractionSoundEffect, prefab_PS_Disappear);
}
