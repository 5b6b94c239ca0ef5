#pragma once
// The creeps' fireball: flies and fades like a zHypnosicBullet, but feels
// the time scale twice (it is already in the frame time, and it scales its
// step again: a quarter of the speed per real second at time scale 0.5),
// and goes harmless at once when it touches anything tagged "Boss" (it
// flies on while its trail fades).
#include "platform/component.hpp"
#include "platform/physics.hpp"
#include "platform/sequence.hpp"

class zBossWolf_Bullet : public vl::Component {
    VL_COMPONENT(zBossWolf_Bullet)
public:
    vl::vec3 direction{0, 1, 0};  // set by the creep that fires it
    float destroyTime = 1;        // deadly flight
    float timeWaitForPSEnd = 1;   // the fade before it is destroyed
    float speed = 10;             // units per second at time scale 1

    void Start() override;
    void Update() override;
    void OnTriggerEnter(vl::Collider& other) override;

    vl::Sequence destroy();
    vl::Sequence destroyWhenCollision();

    // Makes a fireball from `prefab` at the shooter, unrotated, along `direction`.
    static vl::Entity* fire(vl::Entity& shooter, const vl::TemplateRef& prefab,
                            const vl::vec3& direction);
};
