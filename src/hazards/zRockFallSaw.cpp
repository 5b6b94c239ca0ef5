#include "hazards/zRockFallSaw.hpp"

#include "platform/engine.hpp"

void zRockFallSaw::describe(vl::Fields<zRockFallSaw>& f) {
    f.field("Rock", &zRockFallSaw::Rock)
        .field("Target", &zRockFallSaw::Target)
        .field("StartPos", &zRockFallSaw::StartPos)
        .field("delay", &zRockFallSaw::delay)
        .field("speed", &zRockFallSaw::speed)
        .field("Wait", &zRockFallSaw::Wait);
}
VL_REGISTER(zRockFallSaw)

void zRockFallSaw::Start() {
    if (!Rock || !Target) {
        engine().log.error("zRockFallSaw at \"" + entity().path() + "\": Rock and Target must be set");
        return;
    }
    Target->setActive(false);
    StartPos = Rock->position();
    startSequence("OnStart", OnStart(delay));
}

vl::Sequence zRockFallSaw::OnStart(float seconds) {
    co_await vl::Wait(seconds);
    startSequence("Attack", Attack());
}

vl::Sequence zRockFallSaw::Attack() {
    if (!Rock || !Target) co_return;
    auto& tw = engine().tweens;
    tw.move(Rock.get(), Target->position(), speed);
    co_await vl::Wait(speed + Wait);
    if (!Rock) co_return;
    tw.move(Rock.get(), StartPos, speed);
    co_await vl::Wait(speed + Wait);
    startSequence("Attack", Attack());
}
