#pragma once
// The loading screen of a boss fight: loads "Boss_" + circle + "_" + level
// from the selection of the progress store, and logs that name.
#include <memory>

#include "menus/zLoading01Controller.hpp"

class zLoading03Controller : public vl::Component {
    VL_COMPONENT(zLoading03Controller)
public:
    std::shared_ptr<vl::AsyncLoad> async;  // the load this screen started
    vl::Ref<vl::Slider> slider;            // the progress bar

    void Start() override;
    void Update() override;

private:
    vl::Sequence loadscene();
};
