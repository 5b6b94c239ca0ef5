#pragma once
// Turns this entity so that its rotation keeps catching up with the
// rotation of a target: a fixed fraction per frame, scaled by the time
// scale (frozen at time scale 0).
#include "platform/component.hpp"

class zSawMachine : public vl::Component {
    VL_COMPONENT(zSawMachine)
public:
    vl::Ref<vl::Entity> target;  // whose rotation this entity follows
    float speed = 0;             // fraction of the remaining turn per frame, before the time scale

    void Update() override;
};
