#include "menus/zLoading01Controller.hpp"

#include "menus/scene_names.hpp"
#include "platform/engine.hpp"

namespace menus {

std::shared_ptr<vl::AsyncLoad> startLoading(const std::string& target, const std::string& who) {
    return scene_names::loadAsync(target, who);
}

void showProgress(const std::shared_ptr<vl::AsyncLoad>& async, const vl::Ref<vl::Slider>& slider) {
    if (!async) return;
    if (vl::Slider* s = slider.get()) s->value = async->progress();
}

}  // namespace menus

void zLoading01Controller::describe(vl::Fields<zLoading01Controller>& f) {
    f.field("async", &zLoading01Controller::async, vl::Private)
        .field("slider", &zLoading01Controller::slider);
}
VL_REGISTER(zLoading01Controller)

void zLoading01Controller::Start() { startSequence("loadscene", loadscene()); }

vl::Sequence zLoading01Controller::loadscene() {
    async = menus::startLoading(scene_names::kChooseMaps, "zLoading01Controller");
    co_return;
}

void zLoading01Controller::Update() { menus::showProgress(async, slider); }
