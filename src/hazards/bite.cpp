#include "hazards/bite.hpp"

#include <cmath>

#include "level/zPlayer.hpp"
#include "platform/engine.hpp"
#include "platform/physics.hpp"
#include "platform/tween.hpp"

using O = BiteOver;

// Jaw angles are local z degrees; the first jaw is the left (fly-trap) or upper (wolf) one.
const BiteProfile kFlyTrapBite{
    .aim = BiteProfile::Aim::Up,
    .posesOnStart = true,
    .startOver = O::DelayAfterFallBack,
    .lunge = {20, -20, O::AttakSpeed, O::AttakSpeed},
    .snap = {-3, 3, O::DelayNextAttack, O::DelayNextAttack},
    .rest = {10, -10, O::DelayNextAttack, O::DelayNextAttack},
    .lunges = true,
};

const BiteProfile kWolfGrassBite{
    .aim = BiteProfile::Aim::Side,
    .posesOnStart = false,
    .startOver = O::DelayAfterFallBack,
    .lunge = {-20, 30, O::AttakSpeed, O::AttakSpeed},
    .snap = {3, -3, O::AttakSpeed, O::DelayNextAttack},
    .rest = {0, 0, O::AttakSpeed, O::DelayNextAttack},
    .lunges = true,
};

const BiteProfile kWolfFireBite = [] {
    BiteProfile p = kWolfGrassBite;
    p.lunges = false;
    return p;
}();

float BiteRig::duration(BiteOver o) const {
    switch (o) {
        case O::AttakSpeed:
            return attakSpeed;
        case O::DelayNextAttack:
            return delayNextAttack;
        case O::DelayAfterFallBack:
            return delayAfterFallBack;
    }
    return 0;
}

bool biteMayStart(const vl::Collider& other, bool isAttack) {
    if (isAttack || other.tag() != "Player") return false;
    const zPlayer* soul = zPlayer::instance.get();
    return soul && !soul->isDead;
}

float biteAimAngle(const BiteProfile& p, const vl::Entity& plant, const vl::vec3& dir) {
    const float angle = std::atan2(dir.y, dir.x) * 57.29578f;
    if (p.aim == BiteProfile::Aim::Up) return angle - 90;
    if (plant.localScale().x >= 0) return angle - 180;
    // The mirror flips how a turn is drawn: a head turned by r under a
    // mirrored plant turned by p points at 2p - r. Level aims come out as
    // the plain rule (0 to the right, a half turn to the left); any other
    // aim would otherwise point the muzzle away from the soul.
    return 2 * plant.eulerAngles().z - angle;
}

void poseJaws(const BiteRig& rig, const JawPose& pose) {
    auto& tw = vl::engine().tweens;
    if (vl::Entity* j = rig.jawFirst.get())
        tw.localRotate(j, vl::vec3(0, 0, pose.first), rig.duration(pose.firstOver));
    if (vl::Entity* j = rig.jawSecond.get())
        tw.localRotate(j, vl::vec3(0, 0, pose.second), rig.duration(pose.secondOver));
}

void poseJawsOnStart(const BiteProfile& profile, const BiteRig& rig) {
    if (!profile.posesOnStart) return;
    poseJaws(rig, {profile.rest.first, profile.rest.second, profile.startOver, profile.startOver});
}

namespace {

void playAt(const vl::SoundRef& clip, const vl::Ref<vl::Entity>& where) {
    if (!clip || !where) return;
    if (auto* audio = vl::engine().subsystem<vl::Audio>())
        audio->playClipAtPoint(clip, where->position());
}

}  // namespace

vl::Sequence biteSequence(const BiteProfile& profile, BiteRig rig, bool& isAttack, vl::vec3 pos,
                          vl::SmallFunction<void()> strike) {
    auto& tw = vl::engine().tweens;
    // 1. Aim, drawing back for a lunge.
    isAttack = true;
    vl::Entity* head = rig.head.get();
    vl::TweenHandle aim;
    const zPlayer* soul = zPlayer::instance.get();
    if (head && soul && rig.plant) {
        const vl::vec3 dir = soul->entity().position() - head->position();
        if (profile.lunges) {
            playAt(rig.soundFallBack, rig.plant);
            tw.move(head, head->position() - rig.fallBackVector, rig.standBackSpeed);
        }
        aim = tw.rotate(head, vl::vec3(0, 0, biteAimAngle(profile, *rig.plant, dir)),
                        rig.standBackSpeed);
    }
    co_await vl::Wait(rig.standBackSpeed);
    // The aim lands in this frame's tween phase, after this step: land it
    // now, so a strike leaves exactly along the aimed axis.
    aim.kill(true);

    // 2. Open wide and lunge at where the soul was (or strike from here).
    playAt(rig.soundAttack, rig.plant);
    poseJaws(rig, profile.lunge);
    if (profile.lunges) {
        if (vl::Entity* h = rig.head.get()) tw.move(h, pos, rig.attakSpeed);
    } else if (strike) {
        strike();
    }
    co_await vl::Wait(rig.attakSpeed);

    // 3. Snap shut.
    poseJaws(rig, profile.snap);
    co_await vl::Wait(rig.delayNextAttack);

    // 4. Back to rest; the eye closes while the head recovers.
    if (vl::Entity* h = rig.head.get()) {
        if (profile.lunges) tw.move(h, rig.startPos, rig.fallBackAfterAttackSpeed);
        tw.rotate(h, rig.startRotation, rig.fallBackAfterAttackSpeed);
    }
    vl::setActive(rig.eye, false);
    co_await vl::Wait(rig.fallBackAfterAttackSpeed + rig.delayAfterFallBack);

    // 5. Reopen, watch again, and let the zone start the next bite.
    poseJaws(rig, profile.rest);
    vl::setActive(rig.eye, true);
    isAttack = false;
}
