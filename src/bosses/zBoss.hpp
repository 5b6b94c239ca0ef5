#pragma once
// A boss's hit points and HP bar. "Enemy"-tagged things entering its
// trigger cost one hit point each (with a grace period after every hit);
// each hit marks two bar segments lost, from the end of the bar, and raises
// `hurt`, or `dead` when the points reach exactly 0. The boss's own
// component answers those events.
#include <vector>

#include "platform/animation.hpp"
#include "platform/component.hpp"
#include "platform/event_slot.hpp"
#include "platform/physics.hpp"
#include "platform/scene_instance.hpp"

class zBoss : public vl::Component {
    VL_COMPONENT(zBoss)
public:
    // The boss of the current scene.
    static vl::SceneInstance<zBoss> instance;

    bool isAttack = false;         // being hit or in the grace period; for good once dead
    int HP = 6;                    // hit points left
    float timeFill1HP = 0.1f;      // pause after each segment while the bar fills
    float timeBossDoesntHurt = 1;  // grace period after a hit
    vl::Ref<vl::Entity> parentHP;  // root of the HP bar
    vl::Ref<vl::Entity> mCamera;   // the main camera, taken on creation
    std::vector<vl::Ref<vl::Animator>> childsHP;  // the bar's segments, in hierarchy order
    int maxHP = 0;                                // HP on creation
    vl::EventSlot<bool> hurt;                     // a hit that leaves the boss alive
    vl::EventSlot<bool> dead;                     // the hit that brings HP to 0

    // Fills the bar, first segment to last (the introduction calls it).
    void CallIEnumratorHPFillUp();

    void Awake() override;
    void OnTriggerEnter(vl::Collider& other) override;

    vl::Sequence HP_Lost();
    vl::Sequence HPFillUp();

private:
    void getChildObjects_HPBar();
};
