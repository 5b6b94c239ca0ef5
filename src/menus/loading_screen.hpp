#pragma once
// What the three loading screens share: each loads its target scene in the
// background while a slider shows how far the load has come. A screen
// names its target (zLoading01Controller the chooser, zLoading02Controller
// the selected level, zLoading03Controller its boss scene); the load starts
// in the screen's "loadscene" sequence.
#include <memory>
#include <string>

#include "platform/component.hpp"
#include "platform/scenes.hpp"
#include "platform/sequence.hpp"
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

class LoadingScreen : public vl::Component {
public:
    std::shared_ptr<vl::AsyncLoad> async;  // the load this screen started
    vl::Ref<vl::Slider> slider;            // the progress bar

    void Start() override;
    void Update() override;

protected:
    // The scene to load (the chooser's, with an error line, when there is
    // nothing to name one by). The background load falls back to the
    // chooser itself when the scene does not exist.
    virtual std::string target() = 0;
    // The fields every loading screen shows, for a screen's describe().
    template <class T>
    static void describeFields(vl::Fields<T>& f) {
        f.field("async", static_cast<std::shared_ptr<vl::AsyncLoad> T::*>(&T::async), vl::Private)
            .field("slider", static_cast<vl::Ref<vl::Slider> T::*>(&T::slider));
    }

private:
    vl::Sequence loadscene();
};

}  // namespace menus
