/*
 * A shot is spawned by fire, which hands it a direction, and then flies by Update while the
 * destroy sequence times its end. That end has two stages: goHarmless switches off the collider,
 * trail and sprite, and the entity is removed after a further wait.
 */
#include "hazards/zHypnosicBullet.hpp"

#include "platform/engine.hpp"
#include "platform/particles.hpp"
#include "platform/physics.hpp"
#include "platform/render.hpp"

void zHypnosicBullet::describe(vl::Fields<zHypnosicBullet>& f) {
    f.field("direction", &zHypnosicBullet::direction)
        .field("destroyTime", &zHypnosicBullet::destroyTime)
        .field("timeWaitForPSEnd", &zHypnosicBullet::timeWaitForPSEnd)
        .field("speed", &zHypnosicBullet::speed);
}
VL_REGISTER(zHypnosicBullet)

vl::vec3 facingLeft(const vl::Entity& shooter) {
    // The w of 0 leaves out translation but keeps rotation and mirroring: an unrotated shooter
    // with x scale -2 gives (2, 0), normalised below to (1, 0).
    const vl::vec3 drawn = vl::vec3(shooter.localToWorld() * vl::vec4(-1, 0, 0, 0));
    const float len = glm::length(vl::vec2(drawn));
    // Avoids dividing by a vanishing length; written negated so that NaN also takes this branch.
    if (!(len > 1e-6f)) return -shooter.right();
    return vl::vec3(vl::vec2(drawn) / len, 0);
}

void zHypnosicBullet::Start() { startSequence("destroy", destroy()); }

void zHypnosicBullet::Update() {
    entity().translate(direction * speed * engine().time.deltaTime(), true);
}

vl::Entity* zHypnosicBullet::fire(vl::Entity& shooter, const vl::TemplateRef& prefab,
                                  const vl::vec3& direction) {
    // Spawned unrotated because Update translates in the shot's own space; a turned shot would
    // bend the given direction.
    vl::Entity* shot =
        shooter.engine().instantiate(prefab, shooter.position(), vl::quat(1, 0, 0, 0));
    if (!shot) return nullptr;
    if (auto* b = shot->getComponent<zHypnosicBullet>())
        b->direction = direction;
    else
        shooter.engine().log.error("the shot \"" + prefab.name + "\" fired from \"" +
                                   shooter.path() + "\" has no zHypnosicBullet");
    return shot;
}

void zHypnosicBullet::goHarmless(vl::Entity& shot) {
    if (auto* c = shot.getComponent<vl::CircleCollider2D>()) c->setEnabled(false);
    if (auto* trail = shot.getComponentInChildren<vl::ParticleSystem>()) trail->stop();
    // The glowing core goes out with the collider, so only the fading trail
    // is left to see: nothing harmless looks deadly.
    if (auto* core = shot.getComponent<vl::SpriteRenderer>()) core->setEnabled(false);
}

vl::Sequence zHypnosicBullet::destroy() {
    co_await vl::Wait(destroyTime);
    goHarmless(entity());
    // Update keeps moving the shot during this wait, while the particles already emitted fade.
    co_await vl::Wait(timeWaitForPSEnd);
    entity().destroy();
}
