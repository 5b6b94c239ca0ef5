/*
 * Drives a boss that fires tornadoes in a repeating loop. Start ties it to the scene's zBoss
 * events and plays the entrance, whose last step begins the first attack. Each attack fires its
 * waves, waits, and calls reCallAttackAction to choose the next one. A hit breaks into this loop
 * with a counterattack that leads back into it, and death ends it and brings in the win area.
 */
#include "bosses/zBossTornado.hpp"

#include <glm/gtc/quaternion.hpp>
#include <vector>

#include "bosses/zBossTornado_Attack1.hpp"
#include "bosses/zBossTornado_Attack2.hpp"
#include "level/zPlayer.hpp"
#include "platform/engine.hpp"

void zBossTornado::describe(vl::Fields<zBossTornado>& f) {
    f.field("boss", &zBossTornado::boss)
        .field("turnOffWhenDead", &zBossTornado::turnOffWhenDead)
        .field("TornadoBounce", &zBossTornado::TornadoBounce)
        .field("_winArea", &zBossTornado::_winArea)
        .field("_TornadoAttack1", &zBossTornado::_TornadoAttack1)
        .field("_TornadoAttack2", &zBossTornado::_TornadoAttack2)
        .field("delayBetween2Waves", &zBossTornado::delayBetween2Waves)
        .field("delayBetween2Attack", &zBossTornado::delayBetween2Attack)
        .field("timeWaitCamera", &zBossTornado::timeWaitCamera)
        .field("timeSoundBossAttack", &zBossTornado::timeSoundBossAttack)
        .field("timeWaitBossAttackFinish", &zBossTornado::timeWaitBossAttackFinish)
        .field("durationShakeCamera", &zBossTornado::durationShakeCamera)
        .field("timeStartAttack", &zBossTornado::timeStartAttack)
        .field("sound_Scream", &zBossTornado::sound_Scream)
        .field("sound_Hurt", &zBossTornado::sound_Hurt)
        .field("sound_Dead", &zBossTornado::sound_Dead)
        .field("sound_FallBack", &zBossTornado::sound_FallBack)
        .field("sound_Jump", &zBossTornado::sound_Jump)
        .field("sound_Attack", &zBossTornado::sound_Attack)
        .field("StartPos", &zBossTornado::StartPos, vl::Private)
        .field("countHurt", &zBossTornado::countHurt, vl::Private)
        .op("reCallAttackAction", &zBossTornado::reCallAttackAction);
}
VL_REGISTER(zBossTornado)

void zBossTornado::Awake() { StartPos = entity().position(); }

// The events are bound here because zBoss claims its instance in Awake.
void zBossTornado::Start() {
    if (zBoss* core = zBoss::instance.get()) {
        core->hurt.assign(this, &zBossTornado::PlayHurtAction, "PlayHurtAction");
        core->dead.assign(this, &zBossTornado::PlayDeadAction, "PlayDeadAction");
    } else {
        engine().log.error("zBossTornado at \"" + entity().path() + "\": the scene has no zBoss");
    }
    // Filled by position, so the order must match the fields of ShowOffTimings.
    bosses::ShowOffTimings t{timeWaitCamera, timeSoundBossAttack, timeWaitBossAttackFinish,
                             durationShakeCamera, sound_Scream};
    bosses::ShowOffSteps steps;
    steps.waitAfterRelease = timeStartAttack;
    // No attack starts until the soul has control again and timeStartAttack has passed.
    steps.afterRelease = [this] { reCallAttackAction(); };
    startSequence("ShowOff", bosses::ShowOff(*this, boss.get(), t, std::move(steps)));
}

// The first two hits keep the boss on Attack1; from the third on it uses Attack2.
void zBossTornado::reCallAttackAction() {
    if (countHurt > 2)
        startSequence("Attack2", Attack2());
    else
        startSequence("Attack1", Attack1());
}

// From the boss to the soul, at full length rather than normalised, so it grows with distance.
// Zero when there is no soul.
vl::vec3 zBossTornado::aim() const {
    const zPlayer* soul = zPlayer::instance.get();
    if (!soul) return vl::vec3(0);
    return soul->entity().position() - entity().position();
}

namespace {

// Turns d about the z axis, counter-clockwise for positive angles, keeping its length: (0, -4)
// turned by 30 degrees becomes about (2, -3.46).
vl::vec3 turned(const vl::vec3& d, float degrees) {
    return glm::angleAxis(glm::radians(degrees), vl::vec3(0, 0, 1)) * d;
}

}  // namespace

void zBossTornado::launchAt(const vl::vec3& d, float degrees) {
    InstantiateTornadoAttack1(turned(d, degrees));
}

// Does nothing if no entity could be made. The direction is handed over right after creation.
void zBossTornado::InstantiateTornadoAttack1(const vl::vec3& direction) {
    vl::Entity* t =
        engine().instantiate(_TornadoAttack1, entity().position(), vl::quat(1, 0, 0, 0));
    if (!t) return;
    if (auto* a = t->getComponent<zBossTornado_Attack1>()) a->direction = direction;
}

void zBossTornado::InstantiateTornadoAttack2(const vl::vec3& direction) {
    vl::Entity* t =
        engine().instantiate(_TornadoAttack2, entity().position(), vl::quat(1, 0, 0, 0));
    if (!t) return;
    if (auto* a = t->getComponent<zBossTornado_Attack2>()) a->direction = direction;
}

vl::Sequence zBossTornado::Attack1() {
    // Aimed once for the whole attack: later waves keep this line even if the soul has moved, so
    // moving away avoids them.
    const vl::vec3 d = aim();
    launchAt(d, 0);
    co_await vl::Wait(delayBetween2Waves);
    launchAt(d, 30);
    launchAt(d, -30);
    co_await vl::Wait(delayBetween2Waves);
    launchAt(d, 0);
    co_await vl::Wait(delayBetween2Attack);
    reCallAttackAction();
}

// Same rhythm as Attack1, but the last wave adds shots at 60 degrees to each side, making eight
// tornadoes... in three waves rather than four.
vl::Sequence zBossTornado::Attack2() {
    const vl::vec3 d = aim();
    launchAt(d, 0);
    co_await vl::Wait(delayBetween2Waves);
    launchAt(d, 30);
    launchAt(d, -30);
    co_await vl::Wait(delayBetween2Waves);
    launchAt(d, 0);
    launchAt(d, 60);
    launchAt(d, -60);
    co_await vl::Wait(delayBetween2Attack);
    reCallAttackAction();
}

// One Attack2 tornado goes straight at the soul and five of the other kind fill the remaining
// directions, 60 degrees apart, making a full ring of six.
vl::Sequence zBossTornado::AttackWhenHurt() {
    const vl::vec3 d = aim();
    InstantiateTornadoAttack2(d);
    for (float deg : {60.0f, 120.0f, 180.0f, 240.0f, 300.0f}) launchAt(d, deg);
    co_await vl::Wait(delayBetween2Attack);
    reCallAttackAction();
}

void zBossTornado::play(const vl::SoundRef& clip) {
    if (!clip) return;
    if (auto* audio = engine().subsystem<vl::Audio>())
        audio->playClipAtPoint(clip, entity().position());
}

void zBossTornado::PlayHurtAction(bool value) {
    if (!value) return;
    ++countHurt;
    // The running attack is stopped before the counterattack starts. The other way round would
    // stop the new one too, and without the stop the old attack would go on to call
    // reCallAttackAction and two loops would run side by side.
    stopAllSequences();
    startSequence("AttackWhenHurt", AttackWhenHurt());
    play(sound_Hurt);
}

void zBossTornado::PlayDeadAction(bool value) {
    if (!value) return;
    play(sound_Dead);
    // Ends the attack loop for good, as nothing calls reCallAttackAction afterwards. It must come
    // before InstantiateWinArea starts, or that would be stopped as well.
    stopAllSequences();
    vl::setActive(TornadoBounce, false);
    // What findWithTag("Enemy") lists, without the list (a destroy only
    // queues, so the walk is not disturbed).
    engine().forEachEntity([](vl::Entity& e) {
        // Clears active entities tagged "Enemy" and skips those already on their way out.
        if (e.activeInHierarchy() && !e.pendingDestroy() && e.tag() == "Enemy") e.destroy();
    });
    startSequence("InstantiateWinArea", InstantiateWinArea());
}

// Leaves 1.75 seconds after death before the objects are switched off and the win area appears
// where the boss stands.
vl::Sequence zBossTornado::InstantiateWinArea() {
    co_await vl::Wait(1.75);
    vl::setActive(turnOffWhenDead, false);
    engine().instantiate(_winArea, entity().position(), vl::quat(1, 0, 0, 0));
}
