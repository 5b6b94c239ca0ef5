/*
 * Start runs a sequence that begins the background load and keeps its handle; Update copies the
 * handle's progress to the slider each frame.
 */
#include "menus/loading_screen.hpp"

#include "menus/scene_names.hpp"
#include "platform/engine.hpp"

namespace menus {

void LoadingScreen::Start() { startSequence("loadscene", loadscene()); }

vl::Sequence LoadingScreen::loadscene() {
    async = scene_names::loadAsync(target(), typeInfo().name);
    co_return;
}

void LoadingScreen::Update() {
    if (!async) return;
    if (vl::Slider* s = slider.get()) s->value = async->progress();
}

}  // namespace menus
