/*
 * Each physics tick moves the entity by one of two paths, depending on whether it has a
 * Rigidbody2D. Both flip the public velocity field in place, so it holds the current heading as
 * well as the starting one.
 */
#include "platform/drifter.hpp"

#include "platform/engine.hpp"
#include "platform/physics.hpp"

namespace vl {

std::uint64_t BoxDrifter::totalEnters = 0;

void BoxDrifter::describe(Fields<BoxDrifter>& f) {
    f.field("velocity", &BoxDrifter::velocity)
        .field("boxMin", &BoxDrifter::boxMin)
        .field("boxMax", &BoxDrifter::boxMax)
        .field("enters", &BoxDrifter::enters_, Private);
}
VL_REGISTER(BoxDrifter)

void BoxDrifter::drift(vec2& p, vec2& v, const vec2& lo, const vec2& hi, float dt) {
    p += v * dt;
    for (int k = 0; k < 2; ++k) {
        if (p[k] < lo[k]) {
            // Mirrors the overshoot back inside: with lo -4.5, a p of -4.6 becomes -4.4.
            p[k] = 2 * lo[k] - p[k];
            v[k] = -v[k];
        } else if (p[k] > hi[k]) {
            p[k] = 2 * hi[k] - p[k];
            v[k] = -v[k];
        }
    }
}

void BoxDrifter::FixedUpdate() {
    const float dt = engine().time.fixedDeltaTime();
    Entity& e = entity();
    const vec3 pos = e.position();
    if (auto* rb = getComponent<Rigidbody2D>()) {
        // The body moves itself; only turn it back at the walls.
        const vec2 ahead(pos.x + velocity.x * dt, pos.y + velocity.y * dt);
        // The sign test flips only an outward velocity; without it, a body still beyond the wall
        // would be turned outward again on the next tick.
        for (int k = 0; k < 2; ++k)
            if ((ahead[k] < boxMin[k] && velocity[k] < 0) ||
                (ahead[k] > boxMax[k] && velocity[k] > 0))
                velocity[k] = -velocity[k];
        rb->setVelocity(velocity);
        return;
    }
    vec2 p(pos.x, pos.y);
    drift(p, velocity, boxMin, boxMax, dt);
    e.setPosition(vec3(p, pos.z));
}

void BoxDrifter::OnTriggerEnter(Collider&) {
    ++enters_;
    ++totalEnters;
}

}  // namespace vl
