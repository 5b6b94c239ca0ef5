#pragma once
// A head (eyes, a statue) that turns to face the soul while the soul is in
// this entity's trigger zone, and keeps its last rotation once it leaves.
#include "platform/component.hpp"
#include "platform/physics.hpp"

class zLookPlayerArea : public vl::Component {
    VL_COMPONENT(zLookPlayerArea)
public:
    vl::Ref<vl::Entity> Head;  // the part that turns
private:
    bool PlayerIsON = false;  // the soul is inside the zone
public:
    // Added to the angle towards the soul, to match how the head is drawn
    // (the default suits a picture that faces up).
    float ModifyRotatationX = -90;

    void OnTriggerEnter(vl::Collider& other) override;
    void OnTriggerExit(vl::Collider& other) override;
    void Update() override;

    bool playerInside() const { return PlayerIsON; }
};
