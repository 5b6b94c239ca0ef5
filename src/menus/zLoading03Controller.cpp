/*
 * Names the boss scene from the same stored circle and level that zLoading02Controller reads, but
 * through scene_names::boss, and logs the result.
 */
#include "menus/zLoading03Controller.hpp"

#include "menus/scene_names.hpp"
#include "platform/engine.hpp"
#include "progress/zMapController.hpp"

void zLoading03Controller::describe(vl::Fields<zLoading03Controller>& f) { describeFields(f); }
VL_REGISTER(zLoading03Controller)

std::string zLoading03Controller::target() {
    zMapController* store = zMapController::instance.get();
    // This return comes before the info line, so that line is written only for a name built from a
    // selection.
    if (!store) {
        engine().log.error(
            "zLoading03Controller: the progress store (zMapController) is missing; no boss is "
            "selected, loading " +
            std::string(scene_names::kChooseMaps));
        return scene_names::kChooseMaps;
    }
    const std::string target = scene_names::boss(store->IDCircleChoose, store->IDLevelChoose);
    engine().log.info(target);
    return target;
}
