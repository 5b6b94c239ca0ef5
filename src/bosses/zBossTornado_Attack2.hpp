#pragma once
// The tornado boss's homing tornado: re-aimed at the soul on every frame
// tick, with no turning limit; otherwise like the straight one (a bounce
// turns it "Enemy" and restarts its lifetime but leaves its course alone).
#include "platform/component.hpp"
#include "platform/physics.hpp"

class zBossTornado_Attack2 : public vl::Component {
    VL_COMPONENT(zBossTornado_Attack2)
public:
    float timeCountDownToDestroy = 5;
    float speed = 2.5f;
    vl::vec3 direction{0, 0, 0};  // toward the soul, recomputed every frame tick

    void Start() override;
    void Update() override;
    void OnTriggerEnter(vl::Collider& other) override;

private:
    vl::Ref<vl::Entity> target;  // the soul, taken at start
    float timeCountDownToDestroy_Temp = 0;
};
