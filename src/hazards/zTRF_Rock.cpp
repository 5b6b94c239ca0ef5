/*
 * Sets isDead before calling Dead_ShowRevival, so a further contact with the same soul finds it
 * dead and returns.
 */
#include "hazards/zTRF_Rock.hpp"

#include "level/zPlayer.hpp"

void zTRF_Rock::describe(vl::Fields<zTRF_Rock>&) {}
VL_REGISTER(zTRF_Rock)

void zTRF_Rock::OnCollisionEnter(const vl::Collision& c) {
    if (!c.entity || !c.entity->compareTag("Player")) return;
    zPlayer* p = zPlayer::instance.get();
    if (!p || p->isTestMode || p->isWin || p->isDead) return;
    p->isDead = true;
    p->Dead_ShowRevival();
}
