#include "bosses/zStopMoveSaw.hpp"

#include "bosses/zRockFallSaw_BossVFT.hpp"
#include "platform/physics.hpp"

void zStopMoveSaw::describe(vl::Fields<zStopMoveSaw>& f) { f.field("saw", &zStopMoveSaw::saw); }
VL_REGISTER(zStopMoveSaw)

void zStopMoveSaw::OnTriggerEnter(vl::Collider& other) {
    zRockFallSaw_BossVFT* s = saw.get();
    if (!s || other.entity().tag() != "Boss") return;
    s->stopAllSequences();  // the first-move wait or the cycle; not a move under way
    s->CallIEnumeratorTurnBack();
}
