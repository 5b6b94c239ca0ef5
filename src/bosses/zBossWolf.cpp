/*
 * Starts the introduction, then registers with the boss core, whose calls drive the rest. A hurt
 * only plays a sound and raises the count. A death plays its sound, places the win area and
 * removes the entity, all in one call, with no wait between them.
 */
#include "bosses/zBossWolf.hpp"

#include "platform/engine.hpp"

void zBossWolf::describe(vl::Fields<zBossWolf>& f) {
    f.field("boss", &zBossWolf::boss, vl::Private)
        .field("_winArea", &zBossWolf::_winArea)
        .field("StandBackSpeed", &zBossWolf::StandBackSpeed)
        .field("AttakSpeed", &zBossWolf::AttakSpeed)
        .field("DelayNextAttack", &zBossWolf::DelayNextAttack)
        .field("FallBackAfterAttackSpeed", &zBossWolf::FallBackAfterAttackSpeed)
        .field("DelayAfterFallBack", &zBossWolf::DelayAfterFallBack)
        .field("timeWaitCamera", &zBossWolf::timeWaitCamera)
        .field("timeSoundBossAttack", &zBossWolf::timeSoundBossAttack)
        .field("timeWaitBossAttackFinish", &zBossWolf::timeWaitBossAttackFinish)
        .field("durationShakeCamera", &zBossWolf::durationShakeCamera)
        .field("sound_Scream", &zBossWolf::sound_Scream)
        .field("sound_Hurt", &zBossWolf::sound_Hurt)
        .field("sound_Dead", &zBossWolf::sound_Dead)
        .field("countHurt", &zBossWolf::countHurt, vl::Private)
        .op("InstantiateWinArea", &zBossWolf::InstantiateWinArea);
}
VL_REGISTER(zBossWolf)

void zBossWolf::Start() {
    // This may be null: the introduction is still started with a null core, and the error is
    // logged further down.
    boss = zBoss::instance.get();
    bosses::ShowOffTimings t{timeWaitCamera, timeSoundBossAttack, timeWaitBossAttackFinish,
                             durationShakeCamera, sound_Scream};
    startSequence("ShowOff", bosses::ShowOff(*this, boss.get(), t));
    // Without these two handlers neither a hurt nor a death would reach this component.
    if (zBoss* core = zBoss::instance.get()) {
        core->hurt.assign(this, &zBossWolf::PlayHurtAnimation, "PlayHurtAnimation");
        core->dead.assign(this, &zBossWolf::PlayDeadAnimation, "PlayDeadAnimation");
    } else {
        engine().log.error("zBossWolf at \"" + entity().path() + "\": the scene has no zBoss");
    }
}

// The sound is placed at the entity's position, so the entity must still exist when this is
// called.
void zBossWolf::play(const vl::SoundRef& clip) {
    if (!clip) return;
    if (auto* audio = engine().subsystem<vl::Audio>())
        audio->playClipAtPoint(clip, entity().position());
}

void zBossWolf::PlayHurtAnimation(bool value) {
    // A false value is ignored, so it neither sounds nor counts.
    if (!value) return;
    play(sound_Hurt);
    ++countHurt;
}

void zBossWolf::PlayDeadAnimation(bool value) {
    if (!value) return;
    // The sound goes first because the next call gives up the entity whose position it needs.
    play(sound_Dead);
    InstantiateWinArea();
}

void zBossWolf::InstantiateWinArea() {
    // The win area first: outside a frame the boss would go at once, and
    // this component with it.
    engine().instantiate(_winArea, entity().position(), vl::quat(1, 0, 0, 0));
    entity().destroy();  // at the end of the frame
}
