/*
 * Awake records the rest positions that OnEnable snaps back to, and OnEnable starts the Attack
 * cycle, which restarts itself by name. The tween handles are shared between the two, so that an
 * enable can cut off whatever the last cycle left moving.
 */
#include "hazards/zDoubleRockFall.hpp"

#include "platform/engine.hpp"

void zDoubleRockFall::describe(vl::Fields<zDoubleRockFall>& f) {
    f.field("Top", &zDoubleRockFall::Top, vl::Required)
        .field("Bot", &zDoubleRockFall::Bot, vl::Required)
        .field("TopTarget", &zDoubleRockFall::TopTarget, vl::Required)
        .field("BotTarget", &zDoubleRockFall::BotTarget, vl::Required)
        .field("Top_TempPos", &zDoubleRockFall::Top_TempPos)
        .field("Bot_TempPos", &zDoubleRockFall::Bot_TempPos)
        .field("speed", &zDoubleRockFall::speed)
        .field("Wait", &zDoubleRockFall::Wait);
}
VL_REGISTER(zDoubleRockFall)

void zDoubleRockFall::Awake() {
    if (TopTarget) TopTarget->setActive(false);
    if (BotTarget) BotTarget->setActive(false);
    if (Top) Top_TempPos = Top->position();
    if (Bot) Bot_TempPos = Bot->position();
}

void zDoubleRockFall::OnEnable() {
    // Tweens outlive a stopped sequence, so they are killed too; otherwise an old move would drag
    // the rocks away from rest again.
    topMove_.kill();
    botMove_.kill();
    stopSequence("Attack");
    if (Top) Top->setPosition(Top_TempPos);
    if (Bot) Bot->setPosition(Bot_TempPos);
    startSequence("Attack", Attack());
}

vl::Sequence zDoubleRockFall::Attack() {
    if (!Top || !Bot || !TopTarget || !BotTarget) co_return;
    auto& tw = engine().tweens;
    topMove_ = tw.move(Top.get(), TopTarget->position(), speed);
    botMove_ = tw.move(Bot.get(), BotTarget->position(), speed);
    co_await vl::Wait(speed);
    co_await vl::Wait(Wait);
    // A rock may have been destroyed during the waits.
    if (!Top || !Bot) co_return;
    topMove_ = tw.move(Top.get(), Top_TempPos, speed);
    botMove_ = tw.move(Bot.get(), Bot_TempPos, speed);
    // With speed 1 and Wait 0.2 a full cycle lasts 2.4 seconds.
    co_await vl::Wait(speed + Wait);
    startSequence("Attack", Attack());
}
