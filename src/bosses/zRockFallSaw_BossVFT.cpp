#include "bosses/zRockFallSaw_BossVFT.hpp"

#include "hazards/block_cycle.hpp"
#include "platform/engine.hpp"

void zRockFallSaw_BossVFT::describe(vl::Fields<zRockFallSaw_BossVFT>& f) {
    f.field("Rock", &zRockFallSaw_BossVFT::Rock)
        .field("Target", &zRockFallSaw_BossVFT::Target)
        .field("StartPos", &zRockFallSaw_BossVFT::StartPos)
        .field("delay", &zRockFallSaw_BossVFT::delay)
        .field("speed", &zRockFallSaw_BossVFT::speed)
        .field("Wait", &zRockFallSaw_BossVFT::Wait)
        .op("CallIEnumeratorTurnBack", &zRockFallSaw_BossVFT::CallIEnumeratorTurnBack);
}
VL_REGISTER(zRockFallSaw_BossVFT)

void zRockFallSaw_BossVFT::Start() { hazards::blockStart(*this, "zRockFallSaw_BossVFT"); }

vl::Sequence zRockFallSaw_BossVFT::OnStart(float seconds) {
    return hazards::blockOnStart(*this, seconds);
}

vl::Sequence zRockFallSaw_BossVFT::Attack() { return hazards::blockCycle(*this); }

void zRockFallSaw_BossVFT::CallIEnumeratorTurnBack() { startSequence("TurnBack", TurnBack()); }

vl::Sequence zRockFallSaw_BossVFT::TurnBack() {
    // From wherever the block is; a move already under way is not stopped,
    // but this tween starts last and lasts a full move, so it ends last.
    if (Rock) engine().tweens.move(Rock.get(), StartPos, speed);
    co_await vl::Wait(speed + Wait);
}
