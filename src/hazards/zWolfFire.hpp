#pragma once
// A fire wolf that shoots along its own left axis (its right axis when
// mirrored by a negative x scale) at a fixed rhythm: after
// `delayTimeAtFirstAttack`, then every `delayTimeBetweenAttack` seconds, it
// sets its attack animation going, and the animation's event calls `Shot`.
#include "platform/animation.hpp"
#include "platform/component.hpp"

class zWolfFire : public vl::Component {
    VL_COMPONENT(zWolfFire)
public:
    vl::TemplateRef prefab_bullet;     // the shot, with a zHypnosicBullet
    float delayTimeAtFirstAttack = 0;  // scene-set
    float delayTimeBetweenAttack = 2;  // read once before the first frame
    vl::Ref<vl::Animator> anim;

    void Start() override;
    void Attack();
    void Shot();
};
