/*
 * Moves the straight tornado and holds the two helpers the homing one shares: a step that flies
 * and ages it, and a contact test that tells the caller about a bounce. The lifetime is passed by
 * reference, so a contact can refill what the step spends.
 */
#include "bosses/zBossTornado_Attack1.hpp"

#include <glm/geometric.hpp>

#include "platform/engine.hpp"

void zBossTornado_Attack1::describe(vl::Fields<zBossTornado_Attack1>& f) {
    f.field("timeCountDownToDestroy", &zBossTornado_Attack1::timeCountDownToDestroy)
        .field("speed", &zBossTornado_Attack1::speed)
        .field("direction", &zBossTornado_Attack1::direction)
        .field("timeCountDownToDestroy_Temp", &zBossTornado_Attack1::timeCountDownToDestroy_Temp,
               vl::Private);
}
VL_REGISTER(zBossTornado_Attack1)

namespace bosses {

vl::vec3 unitOrZero(const vl::vec3& v) {
    const float len = glm::length(v);
    return len > 0 ? v / len : vl::vec3(0);
}

// The countdown takes the frame time once while the move scales it again: with speed 2.5 and 5 s
// of life it covers 12.5 units at time scale 1, but 6.25 at 0.5.
void tornadoStep(vl::Component& self, const vl::vec3& unitDirection, float speed,
                 float& countdown) {
    const vl::Time& time = self.engine().time;
    self.entity().translate(unitDirection * time.timeScale() * time.deltaTime() * speed);
    countdown -= time.deltaTime();
    if (countdown < 0) self.entity().destroy();
}

bool tornadoContact(vl::Component& self, vl::Collider& other, float& countdown, float fullLife) {
    vl::Entity& me = self.entity();
    const bool bounced = other.entity().compareTag("TornadoBounce");
    if (bounced) {
        me.setTag("Enemy");
        countdown = fullLife;
    }
    // A tornado that has not bounced passes through the boss unharmed.
    if (other.entity().compareTag("Boss") && me.compareTag("Enemy")) me.destroy();
    return bounced;
}

}  // namespace bosses

void zBossTornado_Attack1::Start() {
    timeCountDownToDestroy_Temp = timeCountDownToDestroy;
    direction = bosses::unitOrZero(direction);
}

void zBossTornado_Attack1::Update() {
    bosses::tornadoStep(*this, direction, speed, timeCountDownToDestroy);
}

void zBossTornado_Attack1::OnTriggerEnter(vl::Collider& other) {
    const vl::vec3 n = bosses::unitOrZero(entity().position() - other.entity().position());
    // Mirrors the course about the line between the two centres: direction (1,0,0) with n (-1,0,0)
    // gives (-1,0,0). Coinciding centres make n zero and keep the course.
    if (bosses::tornadoContact(*this, other, timeCountDownToDestroy, timeCountDownToDestroy_Temp))
        direction = direction - 2.0f * glm::dot(direction, n) * n;
}
