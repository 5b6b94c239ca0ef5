#pragma once
// The look of a boss tornado: its cold sprite until it turns "Enemy" (after
// a bounce), then its red-hot one.
#include "platform/component.hpp"

class zBossTornadoLook : public vl::Component {
    VL_COMPONENT(zBossTornadoLook)
public:
    vl::Ref<vl::Entity> cold;
    vl::Ref<vl::Entity> hot;

    void LateUpdate() override;

private:
    bool shownHot = false;
};
