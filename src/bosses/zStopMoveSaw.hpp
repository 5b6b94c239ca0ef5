#pragma once
// A trigger of the fly-trap boss's arena: the boss's head ("Boss") entering
// it stops one block mover for good, sending its block back to rest. Every
// such entry does it again.
#include "platform/component.hpp"

class zRockFallSaw_BossVFT;

class zStopMoveSaw : public vl::Component {
    VL_COMPONENT(zStopMoveSaw)
public:
    vl::Ref<zRockFallSaw_BossVFT> saw;  // the block mover to stop

    void OnTriggerEnter(vl::Collider& other) override;
};
