#pragma once
// A win area: the soul entering it wins the level.
#include "platform/component.hpp"

class zWinArea : public vl::Component {
    VL_COMPONENT(zWinArea)
public:
    void OnTriggerEnter(vl::Collider& other) override;
};
