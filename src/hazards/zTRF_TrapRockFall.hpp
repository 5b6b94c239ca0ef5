#pragma once
// A rock held still over a trigger zone until the soul enters the zone,
// then let fall under physics. The rock is the first 2D rigid body on this
// entity or its descendants; it never goes back up.
#include "platform/component.hpp"
#include "platform/physics.hpp"

class zTRF_TrapRockFall : public vl::Component {
    VL_COMPONENT(zTRF_TrapRockFall)
public:
    void Start() override;
    void OnTriggerEnter(vl::Collider& other) override;

private:
    vl::Ref<vl::Rigidbody2D> rock_;  // the body held and released (not a scene field)
};
