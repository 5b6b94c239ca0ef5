#pragma once
// The loading screen of a level: loads the scene named after the selection
// of the progress store, circle + "_" + level.
#include <memory>

#include "menus/zLoading01Controller.hpp"

class zLoading02Controller : public vl::Component {
    VL_COMPONENT(zLoading02Controller)
public:
    std::shared_ptr<vl::AsyncLoad> async;  // the load this screen started
    vl::Ref<vl::Slider> slider;            // the progress bar

    void Start() override;
    void Update() override;

private:
    vl::Sequence loadscene();
};
