#pragma once
// The boss introduction every boss runs once, as a timed sequence of its
// own component: the soul is held while the camera shows the boss, the HP
// bar fills, the boss screams and the screen shakes (and the phone
// vibrates; the player's "screenShake" and "vibration" settings turn
// either off), then the camera goes back to the soul and control returns.
// Each boss adds a step or two (ShowOffSteps).
#include <functional>

#include "platform/audio.hpp"
#include "platform/component.hpp"

class zBoss;

namespace bosses {

struct ShowOffTimings {
    float timeWaitCamera = 0.5f;            // camera on the boss before the bar fills
    float timeSoundBossAttack = 0.5f;       // bar filling before the scream
    float timeWaitBossAttackFinish = 0.5f;  // scream before control returns
    float durationShakeCamera = 2.5f;       // the shake, from the scream on
    vl::SoundRef sound_Scream;
};

struct ShowOffSteps {
    std::function<void()>
        beforeRelease;            // after the camera is back on the soul, the soul still held
    double waitAfterRelease = 0;  // then, once control is back, after this wait:
    std::function<void()> afterRelease;
};

// `self` owns the sequence (its transform is what the camera shows first).
vl::Sequence ShowOff(vl::Component& self, zBoss* boss, ShowOffTimings t, ShowOffSteps steps = {});

}  // namespace bosses
