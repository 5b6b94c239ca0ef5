/*
 * Moves an entity one physics tick at a time and reverses its velocity at the box walls. With a
 * body it looks one tick ahead and leaves the motion to physics; otherwise drift computes the new
 * position. Both paths keep the turned velocity in the component for the next tick.
 */
#include "zBenchDrifter.hpp"

#include "platform/engine.hpp"
#include "platform/physics.hpp"

std::uint64_t zBenchDrifter::enters = 0;

void zBenchDrifter::describe(vl::Fields<zBenchDrifter>& f) {
    f.field("velocity", &zBenchDrifter::velocity)
        .field("boxMin", &zBenchDrifter::boxMin)
        .field("boxMax", &zBenchDrifter::boxMax);
}
VL_REGISTER(zBenchDrifter)

void zBenchDrifter::drift(vl::vec2& p, vl::vec2& v, const vl::vec2& lo, const vl::vec2& hi, float dt) {
    p += v * dt;
    for (int k = 0; k < 2; ++k) {
        if (p[k] < lo[k]) {
            p[k] = 2 * lo[k] - p[k];
            v[k] = -v[k];
        } else if (p[k] > hi[k]) {
            // Mirrors the overshoot: with hi = 4.5, 4.53 becomes 4.47. One mirror is enough only
            // while a step is shorter than the box.
            p[k] = 2 * hi[k] - p[k];
            v[k] = -v[k];
        }
    }
}

void zBenchDrifter::FixedUpdate() {
    const float dt = engine().time.fixedDeltaTime();
    vl::Entity& e = entity();
    const vl::vec3 pos = e.position();
    if (auto* rb = getComponent<vl::Rigidbody2D>()) {
        // The body moves itself; only turn it back at the walls.
        vl::vec2 ahead(pos.x + velocity.x * dt, pos.y + velocity.y * dt);
        // The sign test keeps a body that is still outside but already returning from being turned
        // outward again.
        for (int k = 0; k < 2; ++k)
            if ((ahead[k] < boxMin[k] && velocity[k] < 0) || (ahead[k] > boxMax[k] && velocity[k] > 0))
                velocity[k] = -velocity[k];
        rb->setVelocity(velocity);
        return;
    }
    vl::vec2 p(pos.x, pos.y);
    drift(p, velocity, boxMin, boxMax, dt);
    e.setPosition(vl::vec3(p, pos.z));
}

void zBenchDrifter::OnTriggerEnter(vl::Collider&) { ++enters; }
