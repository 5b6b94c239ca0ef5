#pragma once
// A star pickup kept for an endless mode the game does not have yet: it
// carries its effect and does nothing.
#include "platform/component.hpp"

class zEndless_Star : public vl::Component {
    VL_COMPONENT(zEndless_Star)
public:
    vl::Ref<vl::Entity> PS_Explosion;  // the star's effect; unused so far

    void OnDestroy() override {}
};
