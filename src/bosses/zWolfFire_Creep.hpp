#pragma once
// A small fire wolf of the wolf boss's arena. On a fixed rhythm it plays
// its attack animation, whose events fire its two kinds of shot (Shot1: a
// zHypnosicBullet, Shot2: a zBossWolf_Bullet) along its facing (its left
// axis, or its right axis when mirrored). Touched by anything tagged
// "Boss" it stops attacking and plays its death, whose event removes it.
#include "platform/animation.hpp"
#include "platform/component.hpp"
#include "platform/physics.hpp"

class zWolfFire_Creep : public vl::Component {
    VL_COMPONENT(zWolfFire_Creep)
public:
    vl::TemplateRef prefab_bullet1;    // with a zHypnosicBullet
    vl::TemplateRef prefab_bullet2;    // with a zBossWolf_Bullet
    float delayTimeAtFirstAttack = 0;  // scene-set
    float delayTimeBetweenAttack = 2;  // read once before the first frame
    vl::Ref<vl::Animator> anim;

    void Start() override;
    void OnTriggerEnter(vl::Collider& other) override;

    void Attack();
    void Shot1();
    void Shot2();
    void dead();
};
