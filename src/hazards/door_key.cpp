/*
 * Reports through the HUD singleton, or the log without one, and swaps an entity for a sound and a
 * burst.
 */
#include "hazards/door_key.hpp"

#include "level/zUIGroupController.hpp"
#include "platform/engine.hpp"

namespace hazards {

void showMessage(const std::string& text) {
    if (zUIGroupController* hud = zUIGroupController::instance.get()) {
        hud->f_ShowMessage(text);
        return;
    }
    vl::engine().log.warn("no HUD in the scene to show the message \"" + text + "\"");
}

void vanish(vl::Entity& e, const vl::SoundRef& clip, const vl::TemplateRef& burst) {
    const vl::vec3 pos = e.position();
    const vl::quat rot = e.rotation();
    if (clip)
        if (auto* audio = e.engine().subsystem<vl::Audio>()) audio->playClipAtPoint(clip, pos);
    // Created apart from the entity, so the burst outlives the destroy below.
    if (burst) e.engine().instantiate(burst, pos, rot);
    e.destroy();
}

}  // namespace hazards
