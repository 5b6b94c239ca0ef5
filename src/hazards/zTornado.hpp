#pragma once
// A level tornado: slides along its own right axis (left when mirrored) by
// a fixed 0.4 units every frame tick, whatever the frame time or the time
// scale, and is destroyed after timeCountDown seconds of scaled time. The
// soul's own "Tornado" rule throws it the way the tornado faces.
#include "platform/component.hpp"

class zTornado : public vl::Component {
    VL_COMPONENT(zTornado)
public:
    float timeCountDown = 1;  // lifetime (seconds, scaled time)

    void Start() override;
    void Update() override;

    vl::Sequence KillItSelf();

private:
    float direction = 1;  // sign of the local x scale, taken at start
};
