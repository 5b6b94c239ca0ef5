#pragma once
// The bite shared by every snapping head: the fly-trap and the wolf-grass,
// and the bosses built on them. One sequence runs it; what differs between
// heads (how the head is aimed, the jaws' poses and the timing of each jaw
// tween, the eye, whether the head lunges or something else strikes in its
// place) is data, a BiteProfile.
//
// A bite, in five steps that each end with a wait:
//  1. aim (and draw back by FallBackVector3 when the head lunges), over StandBackSpeed;
//  2. open the jaws and lunge at the soul's spot, or call `strike` instead, over AttakSpeed;
//  3. snap the jaws shut, then wait DelayNextAttack;
//  4. fall back to rest (only turn back when the head does not lunge), hide the eye,
//     then wait FallBackAfterAttackSpeed + DelayAfterFallBack;
//  5. reopen the jaws, show the eye and end without waiting for the jaws.
#include "platform/audio.hpp"
#include "platform/component.hpp"
#include "platform/pool.hpp"
#include "platform/sequence.hpp"

namespace vl {
class Collider;
}

// Which of the head's timings a jaw tween lasts.
enum class BiteOver { AttakSpeed, DelayNextAttack, DelayAfterFallBack };

// Local z angles of the two jaws (the first is the left or upper one) and
// how long each takes to get there.
struct JawPose {
    float first = 0, second = 0;
    BiteOver firstOver = BiteOver::AttakSpeed, secondOver = BiteOver::AttakSpeed;
};

struct BiteProfile {
    enum class Aim {
        Up,    // the head points up at rotation 0: turned by angle - 90
        Side,  // the head points left at rotation 0 (right when the plant is mirrored):
               // turned by angle - 180, or by -angle when the plant's x scale is
               // negative (2 p - angle for a plant turned by p), so that the muzzle
               // as drawn points at the soul
    };
    Aim aim = Aim::Up;
    bool posesOnStart = false;  // the jaws go to `rest` before the first frame (over `startOver`)
    BiteOver startOver = BiteOver::DelayAfterFallBack;
    JawPose lunge, snap, rest;
    bool lunges = true;  // draws back and lunges; otherwise only turns, and `strike` runs in step 2
};

extern const BiteProfile kFlyTrapBite;    // the fly-trap's head (and the fly-trap boss)
extern const BiteProfile kWolfGrassBite;  // the wolf-grass's head
extern const BiteProfile kWolfFireBite;   // the wolf-grass bite with a shot in place of the lunge

// Everything one bite works on, copied from the head's owner when it starts.
struct BiteRig {
    // The owner's entity: where sounds play; its x scale mirrors the aim.
    vl::Ref<vl::Entity> plant;
    vl::Ref<vl::Entity> head, jawFirst, jawSecond;
    vl::Ref<vl::Entity> eye;  // none for heads without an eye
    vl::vec3 startPos{0, 0, 0};
    vl::vec3 startRotation{0, 0, 0};  // Euler angles
    float standBackSpeed = 0.4f, attakSpeed = 0.1f, delayNextAttack = 0.2f;
    float fallBackAfterAttackSpeed = 0.8f, delayAfterFallBack = 1;
    vl::vec3 fallBackVector{0, 0.3f, 0};
    vl::SoundRef soundFallBack, soundAttack;

    float duration(BiteOver o) const;
};

// Copies the shared fields of a head's owner (named alike on every one:
// Head, StartPos, StartRotation, the five timings, FallBackVector3 and the
// two clips); the jaws and the eye are named per owner.
template <class Owner>
BiteRig biteRigOf(Owner& o, const vl::Ref<vl::Entity>& jawFirst,
                  const vl::Ref<vl::Entity>& jawSecond, const vl::Ref<vl::Entity>& eye = {}) {
    BiteRig r;
    r.plant = &o.entity();
    r.head = o.Head;
    r.jawFirst = jawFirst;
    r.jawSecond = jawSecond;
    r.eye = eye;
    r.startPos = o.StartPos;
    r.startRotation = o.StartRotation;
    r.standBackSpeed = o.StandBackSpeed;
    r.attakSpeed = o.AttakSpeed;
    r.delayNextAttack = o.DelayNextAttack;
    r.fallBackAfterAttackSpeed = o.FallBackAfterAttackSpeed;
    r.delayAfterFallBack = o.DelayAfterFallBack;
    r.fallBackVector = o.FallBackVector3;
    r.soundFallBack = o.sound_FallBack;
    r.soundAttack = o.sound_Attack;
    return r;
}

// The zone's test, every physics tick: the soul's collider, the soul alive,
// no bite under way.
bool biteMayStart(const vl::Collider& other, bool isAttack);

// The head's turn for the soul in direction `dir` from it.
float biteAimAngle(const BiteProfile& p, const vl::Entity& plant, const vl::vec3& dir);

// Tweens both jaws to a pose.
void poseJaws(const BiteRig& rig, const JawPose& pose);
// The jaws' first opening, for a profile that poses them on start (the
// fly-trap: to rest over DelayAfterFallBack); nothing for the others.
void poseJawsOnStart(const BiteProfile& profile, const BiteRig& rig);

// The bite. `pos` is where the head lunges (where the soul was when the
// zone saw it); `isAttack` (the owner's flag, which outlives the sequence)
// is set at once and cleared in the last step. `strike` runs in step 2 in
// place of the lunge when the profile does not lunge; a head that strikes
// with a shot fires it along facingLeft(*head) (zHypnosicBullet.hpp),
// which an aimed head points at the soul.
vl::Sequence biteSequence(const BiteProfile& profile, BiteRig rig, bool& isAttack, vl::vec3 pos,
                          vl::SmallFunction<void()> strike = {});
