#pragma once
// A cloud drifting along its own x axis by a fixed step every frame. The
// step ignores the frame time and the time scale: clouds drift faster at a
// higher frame rate, and on while the game is frozen.
#include "platform/component.hpp"

class zCloud : public vl::Component {
    VL_COMPONENT(zCloud)
public:
    float direction = -1;  // sign of the motion along the entity's own x axis
    float speed = 0.1f;    // world units per frame

    void Update() override;
};
