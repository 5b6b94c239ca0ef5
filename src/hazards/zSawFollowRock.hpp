#pragma once
// Keeps this saw at a fixed offset from a moving block, set in the late
// tick so it sits where the block is at the end of the same frame.
#include "platform/component.hpp"

class zSawFollowRock : public vl::Component {
    VL_COMPONENT(zSawFollowRock)
public:
    vl::Ref<vl::Entity> target;  // the block to follow
    vl::vec3 offSet{0, 0, 0};    // own position minus the target's, taken before the first frame

    void Start() override;
    void LateUpdate() override;
};
