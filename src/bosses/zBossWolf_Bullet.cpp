/*
 * Flies in a straight line while a timed sequence started at birth ends its life in two stages,
 * harmless first and destroyed later. Touching the boss starts a second, shorter sequence beside
 * the first.
 */
#include "bosses/zBossWolf_Bullet.hpp"

#include "hazards/zHypnosicBullet.hpp"
#include "platform/engine.hpp"

void zBossWolf_Bullet::describe(vl::Fields<zBossWolf_Bullet>& f) {
    f.field("direction", &zBossWolf_Bullet::direction)
        .field("destroyTime", &zBossWolf_Bullet::destroyTime)
        .field("timeWaitForPSEnd", &zBossWolf_Bullet::timeWaitForPSEnd)
        .field("speed", &zBossWolf_Bullet::speed);
}
VL_REGISTER(zBossWolf_Bullet)

void zBossWolf_Bullet::Start() { startSequence("destroy", destroy()); }

void zBossWolf_Bullet::Update() {
    const vl::Time& time = engine().time;
    entity().translate(direction * speed * time.deltaTime() * time.timeScale());
}

void zBossWolf_Bullet::OnTriggerEnter(vl::Collider& other) {
    if (other.entity().compareTag("Boss"))
        startSequence("destroyWhenCollision", destroyWhenCollision());
}

// With the defaults it turns harmless at 1 s and is destroyed at 2 s, still moving in between.
vl::Sequence zBossWolf_Bullet::destroy() {
    co_await vl::Wait(destroyTime);
    zHypnosicBullet::goHarmless(entity());
    co_await vl::Wait(timeWaitForPSEnd);
    entity().destroy();
}

// Skips the flight wait: a touch at 0.4 s with the default fade destroys it at 1.4 s, ahead of the
// first sequence.
vl::Sequence zBossWolf_Bullet::destroyWhenCollision() {
    zHypnosicBullet::goHarmless(entity());
    co_await vl::Wait(timeWaitForPSEnd);
    entity().destroy();
}

// The direction is used as given, so its length multiplies the speed. Returns null if nothing was
// made; a shot lacking the component is logged but still returned.
vl::Entity* zBossWolf_Bullet::fire(vl::Entity& shooter, const vl::TemplateRef& prefab,
                                   const vl::vec3& direction) {
    vl::Entity* shot =
        shooter.engine().instantiate(prefab, shooter.position(), vl::quat(1, 0, 0, 0));
    if (!shot) return nullptr;
    if (auto* b = shot->getComponent<zBossWolf_Bullet>())
        b->direction = direction;
    else
        shooter.engine().log.error("the shot \"" + prefab.name + "\" fired from \"" +
                                   shooter.path() + "\" has no zBossWolf_Bullet");
    return shot;
}
