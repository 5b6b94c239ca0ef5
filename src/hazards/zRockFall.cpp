/*
 * Runs the rock's cycle as named sequences: OnEnable resets everything and starts OnStart, which
 * waits and hands over to Attack, which starts itself again after each round. The tweens do the
 * moving while the sequence only waits alongside them.
 */
#include "hazards/zRockFall.hpp"

#include "platform/engine.hpp"

void zRockFall::describe(vl::Fields<zRockFall>& f) {
    f.field("Rock", &zRockFall::Rock, vl::Required)
        .field("Target", &zRockFall::Target, vl::Required)
        .field("TempPos", &zRockFall::TempPos)
        .field("delay", &zRockFall::delay)
        .field("speed", &zRockFall::speed)
        .field("Wait", &zRockFall::Wait);
}
VL_REGISTER(zRockFall)

void zRockFall::Awake() {
    if (Target) Target->setActive(false);
    if (Rock) TempPos = Rock->position();
}

void zRockFall::OnEnable() {
    // A move left over from before a deactivation would drag the rock off
    // its rest position again; the cycle starts over from rest.
    move_.kill();
    stopSequence("OnStart");
    stopSequence("Attack");
    if (Rock) Rock->setPosition(TempPos);
    startSequence("OnStart", OnStart(delay));
}

vl::Sequence zRockFall::OnStart(float wait) {
    co_await vl::Wait(wait);
    startSequence("Attack", Attack());
}

vl::Sequence zRockFall::Attack() {
    if (!Rock || !Target) co_return;
    auto& tw = engine().tweens;
    // The wait below must match the tween's duration. With speed 1 and Wait 0.2 the drop starts at
    // 0 s, the climb at 1.2 s and the next round at 2.4 s.
    move_ = tw.move(Rock.get(), Target->position(), speed);
    co_await vl::Wait(speed);
    co_await vl::Wait(Wait);
    // Checked again because the rock may have been destroyed during the waits.
    if (!Rock) co_return;
    move_ = tw.move(Rock.get(), TempPos, speed);
    co_await vl::Wait(speed + Wait);
    startSequence("Attack", Attack());
}
