#pragma once
// Loading screens: each loads its target scene in the background while a
// slider shows how far the load has come. zLoading01Controller loads the
// chooser; zLoading02Controller and zLoading03Controller (their own files)
// load the selected level and its boss scene.
#include <memory>
#include <string>

#include "platform/component.hpp"
#include "platform/scenes.hpp"
#include "platform/ui.hpp"

namespace vl {
// The background load a loading screen holds: dumped as its scene and
// progress; never scene-set.
template <>
struct Codec<std::shared_ptr<AsyncLoad>> {
    static json save(const std::shared_ptr<AsyncLoad>& a) {
        if (!a) return nullptr;
        return json{{"scene", a->scene()},
                    {"progress", a->progress()},
                    {"done", a->isDone()},
                    {"failed", a->failed()}};
    }
    static void load(std::shared_ptr<AsyncLoad>&, const json&, LoadContext&) {
        throw FieldError("a background load is made by the loading screen, not set by a scene");
    }
};
}  // namespace vl

namespace menus {
// Starts the background load of `target` (the chooser instead, with an
// error line naming `who`, when it has no scene).
std::shared_ptr<vl::AsyncLoad> startLoading(const std::string& target, const std::string& who);
// Shows the load's progress on the slider.
void showProgress(const std::shared_ptr<vl::AsyncLoad>& async, const vl::Ref<vl::Slider>& slider);
}  // namespace menus

class zLoading01Controller : public vl::Component {
    VL_COMPONENT(zLoading01Controller)
public:
    std::shared_ptr<vl::AsyncLoad> async;  // the load this screen started
    vl::Ref<vl::Slider> slider;            // the progress bar

    void Start() override;
    void Update() override;

private:
    vl::Sequence loadscene();
};
