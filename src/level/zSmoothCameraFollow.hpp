#pragma once
// The level camera: snaps onto the soul before its first frame, then closes
// a fixed fraction (smoothSpeed) of the gap on every late tick.
#include "platform/camera_follow.hpp"
#include "platform/component.hpp"

class zSmoothCameraFollow : public vl::Component, public vl::CameraFollower {
    VL_COMPONENT(zSmoothCameraFollow)
public:
    vl::Ref<vl::Entity> target;  // the soul, taken at start
    float smoothSpeed = 0.035f;  // fraction of the gap per late tick, clamped to [0, 1]
    vl::vec3 offSet{0, 0, 0};    // overwritten at start: (0, 0, -10)

    void Start() override;
    void LateUpdate() override;

    vl::Entity* followTarget() const override { return target.get(); }
    void setFollowTarget(vl::Entity* t) override { target = t; }
};
