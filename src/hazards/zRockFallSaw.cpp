/*
 * Holds the block's settings and its entry points, while the movement itself comes from the shared
 * block-cycle helpers, which are handed this object. OnStart and Attack are not coroutines
 * themselves; they pass on the sequence a helper returns.
 */
#include "hazards/zRockFallSaw.hpp"

#include "hazards/block_cycle.hpp"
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

void zRockFallSaw::Start() { hazards::blockStart(*this, "zRockFallSaw"); }

vl::Sequence zRockFallSaw::OnStart(float seconds) { return hazards::blockOnStart(*this, seconds); }

vl::Sequence zRockFallSaw::Attack() { return hazards::blockCycle(*this); }
