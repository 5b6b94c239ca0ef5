/*
 * Names the level scene for the base loading screen from the circle and level held in
 * zMapController. The selection is read when target() is called, so it must be stored before then.
 */
#include "menus/zLoading02Controller.hpp"

#include "menus/scene_names.hpp"
#include "platform/engine.hpp"
#include "progress/zMapController.hpp"

void zLoading02Controller::describe(vl::Fields<zLoading02Controller>& f) { describeFields(f); }
VL_REGISTER(zLoading02Controller)

std::string zLoading02Controller::target() {
    zMapController* store = zMapController::instance.get();
    // Returning here keeps the null store from being read below and still gives the base a scene.
    if (!store) {
        // Started on its own: there is no selection to name a level by.
        engine().log.error(
            "zLoading02Controller: the progress store (zMapController) is missing; no level is "
            "selected, loading " +
            std::string(scene_names::kChooseMaps));
        return scene_names::kChooseMaps;
    }
    return scene_names::level(store->IDCircleChoose, store->IDLevelChoose);
}
