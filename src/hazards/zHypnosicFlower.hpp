#pragma once
// A flower that shoots along its own up axis at a fixed rhythm, near the
// soul or not: every `delayTimeBetweenAttack` seconds (the first at once)
// it sets its attack animation going, and the animation's event calls
// `Shot`, which makes the shot.
#include "platform/animation.hpp"
#include "platform/component.hpp"

class zHypnosicFlower : public vl::Component {
    VL_COMPONENT(zHypnosicFlower)
public:
    vl::TemplateRef prefab_bullet;     // the shot, with a zHypnosicBullet
    float delayTimeBetweenAttack = 2;  // the firing period, read once before the first frame
    vl::Ref<vl::Animator> anim;        // the animator on this entity

    void Start() override;
    void Attack();
    void Shot();
};
