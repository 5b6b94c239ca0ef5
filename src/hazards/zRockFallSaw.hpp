#pragma once
// A heavy block moving between its rest position and a marker, over and
// over, after a start delay. The cycle starts once: re-enabling the entity
// does not restart it.
#include "platform/component.hpp"

class zRockFallSaw : public vl::Component {
    VL_COMPONENT(zRockFallSaw)
public:
    vl::Ref<vl::Entity> Rock;    // the moving block
    vl::Ref<vl::Entity> Target;  // where the move ends (hidden before the first frame)
    vl::vec3 StartPos{0, 0, 0};  // rest position, taken before the first frame
    float delay = 0;             // wait before the first move
    float speed = 1;             // duration of one move (seconds)
    float Wait = 0.2f;           // added to each move's duration: the pause at each end

    void Start() override;

    vl::Sequence OnStart(float seconds);
    vl::Sequence Attack();
};
