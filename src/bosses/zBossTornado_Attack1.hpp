#pragma once
// The tornado boss's straight tornado: flies along `direction` at `speed`
// (scaled by the time scale twice: once in the frame time, once on its
// own), bounces off "TornadoBounce" deflectors, turning "Enemy" and living
// its full time again from each bounce, and vanishes on the boss once
// bounced.
#include "platform/component.hpp"
#include "platform/physics.hpp"

class zBossTornado_Attack1 : public vl::Component {
    VL_COMPONENT(zBossTornado_Attack1)
public:
    float timeCountDownToDestroy = 5;  // lifetime left
    float speed = 2.5f;                // units per second at time scale 1
    vl::vec3 direction{0, 0, 0};       // set by the boss; made unit length at start

    void Start() override;
    void Update() override;
    void OnTriggerEnter(vl::Collider& other) override;

private:
    float timeCountDownToDestroy_Temp = 0;  // the full lifetime
};

namespace bosses {
// A vector made unit length; a zero vector stays zero.
vl::vec3 unitOrZero(const vl::vec3& v);
// One frame of a boss tornado: move, count down, destroy when it runs out.
void tornadoStep(vl::Component& self, const vl::vec3& unitDirection, float speed, float& countdown);
// A trigger contact of a boss tornado; true when it bounced off a deflector.
bool tornadoContact(vl::Component& self, vl::Collider& other, float& countdown, float fullLife);
}  // namespace bosses
