#pragma once
// The camera of a boss fight: closes a fixed fraction of the gap to its
// target (plus offSet) on every late tick. The introduction points it at the
// boss, then at the soul.
#include "platform/camera_follow.hpp"
#include "platform/component.hpp"
#include "platform/scene_instance.hpp"

class zCameraBoss : public vl::Component, public vl::CameraFollower {
    VL_COMPONENT(zCameraBoss)
public:
    static vl::SceneInstance<zCameraBoss> instance;

    vl::Ref<vl::Entity> target;  // what the camera follows; empty: it stays
    float smoothSpeed = 0.035f;  // fraction of the gap per late tick, clamped to [0, 1]
    vl::vec3 offSet{0, 0, -10};  // added to the target's position
    // How much of the target's position the goal takes, per axis (scene-set;
    // an arena that fits the screen's width keeps the camera nearly still
    // sideways with an x below 1).
    vl::vec3 followFactor{1, 1, 1};

    void SetTarget(vl::Entity* t) { target = t; }

    void Awake() override;
    void LateUpdate() override;

    vl::Entity* followTarget() const override { return target.get(); }
    void setFollowTarget(vl::Entity* t) override { SetTarget(t); }
};
