#pragma once
// The way into a boss fight at the top of a level: the soul entering it
// opens the boss warning panel (every time; nothing is remembered).
#include "platform/component.hpp"
#include "platform/physics.hpp"

class zBossIn : public vl::Component {
    VL_COMPONENT(zBossIn)
public:
    void OnTriggerEnter(vl::Collider& other) override;
};
