#pragma once
// A block of the fly-trap boss's arena: moves between its rest position
// and a marker without end, like zRockFallSaw, until a zStopMoveSaw sends it
// back to rest for good (TurnBack). The cycle starts once: re-enabling the
// entity does not restart it.
#include "platform/component.hpp"

class zRockFallSaw_BossVFT : public vl::Component {
    VL_COMPONENT(zRockFallSaw_BossVFT)
public:
    vl::Ref<vl::Entity> Rock;    // the moving block
    vl::Ref<vl::Entity> Target;  // where the move ends (hidden before the first frame)
    vl::vec3 StartPos{0, 0, 0};  // rest position, taken before the first frame
    float delay = 0;             // wait before the first move
    float speed = 1;             // duration of one move (seconds)
    float Wait = 0.2f;           // added to each move's duration: the pause at each end

    void Start() override;

    // Starts TurnBack; a running cycle goes on unless stopped first.
    void CallIEnumeratorTurnBack();

    vl::Sequence OnStart(float seconds);
    vl::Sequence Attack();
    vl::Sequence TurnBack();
};
