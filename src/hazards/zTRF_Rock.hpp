#pragma once
// The falling rock of a rock trap: kills a living, playing soul it lands
// on. Unlike the soul's own "Enemy" rule this counts no death and plays no
// death sound.
#include "platform/component.hpp"

class zTRF_Rock : public vl::Component {
    VL_COMPONENT(zTRF_Rock)
public:
    void OnCollisionEnter(const vl::Collision& c) override;
};
