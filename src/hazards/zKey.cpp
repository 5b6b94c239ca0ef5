#include "hazards/zKey.hpp"

#include "level/zSoundController.hpp"
#include "platform/engine.hpp"
#include "platform/physics.hpp"

void zKey::describe(vl::Fields<zKey>& f) {
    f.field("door", &zKey::door)
        .field("prefab_PS_Disappear", &zKey::prefab_PS_Disappear)
        .field("InteractionSoundEffect", &zKey::InteractionSoundEffect);
}
VL_REGISTER(zKey)

void zKey::Start() {
    if (zSoundController* bank = zSoundController::instance.get())
        InteractionSoundEffect = bank->ISE_Key;
    if (!door.token()) engine().log.error("zKey at \"" + entity().path() + "\": door is not set");
}

void zKey::OnTriggerEnter(vl::Collider& other) {
    if (!other.entity().compareTag("Player")) return;
    if (entity().pendingDestroy()) return;  // taken earlier this frame
    zDoor::showMessage(kTakenText);
    // A key without a door is a scene fault: it stays where it is. A door
    // already opened (by another key of it) is simply gone.
    if (!door.token()) {
        engine().log.error("zKey at \"" + entity().path() + "\": door is not set");
        return;
    }
    if (zDoor* d = door.get()) d->isLock = false;
    zDoor::vanish(entity(), InteractionSoundEffect, prefab_PS_Disappear);
}
