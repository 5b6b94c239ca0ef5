#pragma once
// One rock that drops from its rest position to a marker and climbs back,
// over and over, after a start delay that is waited again on every enable.
// Deadly through the soul's own "Enemy" rule (the rock's tag and trigger).
#include "platform/component.hpp"
#include "platform/tween.hpp"

class zRockFall : public vl::Component {
    VL_COMPONENT(zRockFall)
public:
    vl::Ref<vl::Entity> Rock;    // the moving rock
    vl::Ref<vl::Entity> Target;  // marker at the bottom of the drop (hidden on creation)
    vl::vec3 TempPos{0, 0, 0};   // rest position, taken on creation
    float delay = 0;             // wait after each enable before the first drop
    float speed = 1;             // duration of one move, down or up (seconds)
    float Wait = 0.2f;           // pause at each end of the move

    void Awake() override;
    void OnEnable() override;

    vl::Sequence OnStart(float wait);
    vl::Sequence Attack();

private:
    vl::TweenHandle move_;  // the move under way, dropped when the trap snaps back
};
