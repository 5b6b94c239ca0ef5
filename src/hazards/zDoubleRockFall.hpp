#pragma once
// Two rocks, one above and one below the soul's path, that close on their
// markers together and part again, over and over, from every enable.
#include "platform/component.hpp"
#include "platform/tween.hpp"

class zDoubleRockFall : public vl::Component {
    VL_COMPONENT(zDoubleRockFall)
public:
    vl::Ref<vl::Entity> Top;        // upper rock
    vl::Ref<vl::Entity> Bot;        // lower rock
    vl::Ref<vl::Entity> TopTarget;  // where Top closes to (hidden on creation)
    vl::Ref<vl::Entity> BotTarget;  // where Bot closes to (hidden on creation)
    vl::vec3 Top_TempPos{0, 0, 0};  // rest positions, taken on creation
    vl::vec3 Bot_TempPos{0, 0, 0};
    float speed = 1;    // duration of one move (seconds)
    float Wait = 0.2f;  // pause at each end

    void Awake() override;
    void OnEnable() override;

    vl::Sequence Attack();

private:
    vl::TweenHandle topMove_, botMove_;  // moves under way, dropped on a snap back
};
