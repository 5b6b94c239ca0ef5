#pragma once
// A shot: flies straight at a constant speed in scaled time; after
// `destroyTime` its circle collider goes off, its glowing core (a sprite on
// the shot's own entity, if any) goes out and its trail stops emitting (the
// particles already out fade on), and `timeWaitForPSEnd` later it is
// destroyed. Deadly only through its "Enemy" tag; it stops for nothing.
#include "platform/component.hpp"
#include "platform/sequence.hpp"

// Where a shooter (or a turned head) facing left at rotation 0 fires: its
// left axis as drawn, a unit vector. That is the left axis, or the right
// axis when the entity is mirrored (a negative x scale), whatever the
// scale's size; for a head under a mirrored plant it is the muzzle's real
// direction. A zero scale counts as unmirrored, so a direction always exists.
vl::vec3 facingLeft(const vl::Entity& shooter);

class zHypnosicBullet : public vl::Component {
    VL_COMPONENT(zHypnosicBullet)
public:
    vl::vec3 direction{0, 1, 0};  // set by the shooter right after creating the shot
    float destroyTime = 1;        // deadly flight (seconds)
    float timeWaitForPSEnd = 1;   // harmless fade before the shot is destroyed
    float speed = 10;             // units per second

    void Start() override;
    void Update() override;

    vl::Sequence destroy();

    // Makes a shot from `prefab` at the shooter's position, unrotated,
    // flying along `direction`: the common end of every shooter's Shot.
    // Returns it, or nullptr when the template could not be built.
    static vl::Entity* fire(vl::Entity& shooter, const vl::TemplateRef& prefab,
                            const vl::vec3& direction);
    // Shared with the other shots: collider, core and trail emission off.
    static void goHarmless(vl::Entity& shot);
};
