#include "menus/zLoading03Controller.hpp"

#include <string>

#include "menus/scene_names.hpp"
#include "platform/engine.hpp"
#include "progress/zMapController.hpp"

void zLoading03Controller::describe(vl::Fields<zLoading03Controller>& f) {
    f.field("async", &zLoading03Controller::async, vl::Private)
        .field("slider", &zLoading03Controller::slider);
}
VL_REGISTER(zLoading03Controller)

void zLoading03Controller::Start() { startSequence("loadscene", loadscene()); }

vl::Sequence zLoading03Controller::loadscene() {
    zMapController* store = zMapController::instance.get();
    if (!store) {
        engine().log.error(
            "zLoading03Controller: the progress store (zMapController) is missing; no boss is "
            "selected, loading " +
            std::string(scene_names::kChooseMaps));
        async = menus::startLoading(scene_names::kChooseMaps, "zLoading03Controller");
        co_return;
    }
    const std::string target = scene_names::boss(store->IDCircleChoose, store->IDLevelChoose);
    engine().log.info(target);
    async = menus::startLoading(target, "zLoading03Controller");
    co_return;
}

void zLoading03Controller::Update() { menus::showProgress(async, slider); }
