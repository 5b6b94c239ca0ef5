#pragma once
// The back-and-forth of a block mover (zRockFallSaw and the fly-trap
// arena's blocks): before the first frame the marker is hidden and the
// block's rest position taken; after `delay` the block moves out to where
// the marker is at that moment and back to rest, each move `speed` seconds
// with a `Wait` pause at each end, and the cycle starts itself again as the
// sequence "Attack". Works on any component with the fields Rock, Target,
// StartPos, delay, speed and Wait and the sequences OnStart and Attack.
#include <string>

#include "platform/component.hpp"
#include "platform/engine.hpp"
#include "platform/sequence.hpp"
#include "platform/tween.hpp"

namespace hazards {

// Start(): false (and a logged error) when Rock or Target is missing.
template <class Mover>
bool blockStart(Mover& m, const char* type) {
    if (!m.Rock || !m.Target) {
        m.engine().log.error(std::string(type) + " at \"" + m.entity().path() +
                             "\": Rock and Target must be set");
        return false;
    }
    m.Target->setActive(false);
    m.StartPos = m.Rock->position();
    m.startSequence("OnStart", m.OnStart(m.delay));
    return true;
}

template <class Mover>
vl::Sequence blockOnStart(Mover& m, float seconds) {
    co_await vl::Wait(seconds);
    m.startSequence("Attack", m.Attack());
}

// One cycle: 2 × speed + 2 × Wait seconds.
template <class Mover>
vl::Sequence blockCycle(Mover& m) {
    if (!m.Rock || !m.Target) co_return;
    auto& tw = m.engine().tweens;
    tw.move(m.Rock.get(), m.Target->position(), m.speed);
    co_await vl::Wait(m.speed + m.Wait);
    if (!m.Rock) co_return;
    tw.move(m.Rock.get(), m.StartPos, m.speed);
    co_await vl::Wait(m.speed + m.Wait);
    m.startSequence("Attack", m.Attack());
}

}  // namespace hazards
