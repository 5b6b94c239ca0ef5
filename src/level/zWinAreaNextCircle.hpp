#pragma once
// The win area of a circle's last level: the soul entering it opens the next circle.
#include "platform/component.hpp"

class zWinAreaNextCircle : public vl::Component {
    VL_COMPONENT(zWinAreaNextCircle)
public:
    void OnTriggerEnter(vl::Collider& other) override;
};
