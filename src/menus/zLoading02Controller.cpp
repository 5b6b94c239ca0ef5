#include "menus/zLoading02Controller.hpp"

#include <string>

#include "menus/scene_names.hpp"
#include "platform/engine.hpp"
#include "progress/zMapController.hpp"

void zLoading02Controller::describe(vl::Fields<zLoading02Controller>& f) {
    f.field("async", &zLoading02Controller::async, vl::Private)
        .field("slider", &zLoading02Controller::slider);
}
VL_REGISTER(zLoading02Controller)

void zLoading02Controller::Start() { startSequence("loadscene", loadscene()); }

vl::Sequence zLoading02Controller::loadscene() {
    zMapController* store = zMapController::instance.get();
    if (!store) {
        // Started on its own: there is no selection to name a level by.
        engine().log.error(
            "zLoading02Controller: the progress store (zMapController) is missing; no level is "
            "selected, loading " +
            std::string(scene_names::kChooseMaps));
        async = menus::startLoading(scene_names::kChooseMaps, "zLoading02Controller");
        co_return;
    }
    const std::string target = scene_names::level(store->IDCircleChoose, store->IDLevelChoose);
    async = menus::startLoading(target, "zLoading02Controller");
    co_return;
}

void zLoading02Controller::Update() { menus::showProgress(async, slider); }
