/*
 * Plays a boss's entrance as a coroutine whose waits set its pace, locking the player at the start
 * and unlocking them near the end. The scene can change during a wait, so the player, cameras and
 * boss are looked up again at each use and a missing one is skipped. The caller's steps run on
 * either side of the unlock.
 */
#include "bosses/ShowOff.hpp"

#include "bosses/zBoss.hpp"
#include "bosses/zCameraBoss.hpp"
#include "level/zPlayer.hpp"
#include "platform/device.hpp"
#include "platform/engine.hpp"
#include "platform/render.hpp"

namespace bosses {

namespace {

void holdSoul(bool held) {
    if (zPlayer* soul = zPlayer::instance.get()) soul->isLoseControl = held;
}

}  // namespace

vl::Sequence ShowOff(vl::Component& self, zBoss* boss, ShowOffTimings t, ShowOffSteps steps) {
    vl::Engine& engine = self.engine();
    // Held as a Ref because the boss may be gone after the first wait.
    const vl::Ref<zBoss> core(boss);

    holdSoul(true);
    if (zCameraBoss* cam = zCameraBoss::instance.get()) cam->target = &self.entity();
    co_await vl::Wait(t.timeWaitCamera);

    if (zBoss* b = core.get()) b->CallIEnumratorHPFillUp();
    co_await vl::Wait(t.timeSoundBossAttack);

    if (t.sound_Scream)
        if (auto* audio = engine.subsystem<vl::Audio>()) {
            // Played at the soul's position, or at the boss's when there is no soul.
            const vl::vec3 at = zPlayer::instance ? zPlayer::instance->entity().position()
                                                  : self.entity().position();
            audio->playClipAtPoint(t.sound_Scream, at);
        }
    // Reduced motion: with screen shake off the scream comes without one.
    if (vl::Camera* cam = vl::Camera::main.get();
        cam && engine.settings.getBool(vl::setting::kScreenShake))
        engine.tweens.shakePosition(&cam->entity(), t.durationShakeCamera, vl::vec3(1, 1, 1), 10,
                                    15, true);
    vl::Device::vibrate(engine);
    co_await vl::Wait(t.timeWaitBossAttackFinish);

    if (zCameraBoss* cam = zCameraBoss::instance.get())
        if (zPlayer* soul = zPlayer::instance.get()) cam->target = &soul->entity();
    if (steps.beforeRelease) steps.beforeRelease();
    holdSoul(false);

    if (!steps.afterRelease) co_return;
    co_await vl::Wait(steps.waitAfterRelease);
    steps.afterRelease();
}

}  // namespace bosses
