#include "hazards/zDoor.hpp"

#include "level/zSoundController.hpp"
#include "level/zUIGroupController.hpp"
#include "platform/engine.hpp"

void zDoor::describe(vl::Fields<zDoor>& f) {
    f.field("isLock", &zDoor::isLock)
        .field("prefab_PS_Disappear", &zDoor::prefab_PS_Disappear)
        .field("InteractionSoundEffect", &zDoor::InteractionSoundEffect);
}
VL_REGISTER(zDoor)

void zDoor::showMessage(const std::string& text) {
    if (zUIGroupController* hud = zUIGroupController::instance.get()) {
        hud->f_ShowMessage(text);
        return;
    }
    vl::engine().log.warn("no HUD in the scene to show the message \"" + text + "\"");
}

void zDoor::vanish(vl::Entity& e, const vl::SoundRef& clip, const vl::TemplateRef& burst) {
    const vl::vec3 pos = e.position();
    const vl::quat rot = e.rotation();
    if (clip)
        if (auto* audio = e.engine().subsystem<vl::Audio>()) audio->playClipAtPoint(clip, pos);
    if (burst) e.engine().instantiate(burst, pos, rot);
    e.destroy();
}

void zDoor::Start() {
    if (zSoundController* bank = zSoundController::instance.get())
        InteractionSoundEffect = bank->ISE_Door;
}

void zDoor::OnCollisionEnter(const vl::Collision& c) {
    if (!c.entity || !c.entity->compareTag("Player")) return;
    // Opened by an earlier contact of this frame: already on its way out.
    if (entity().pendingDestroy()) return;
    if (isLock) {
        showMessage(kLockedText);
        return;
    }
    showMessage(kOpenedText);
    vanish(entity(), InteractionSoundEffect, prefab_PS_Disappear);
}
