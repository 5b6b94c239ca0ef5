// The soul: steering, poison, contact rules, death, revival and lives.
#include <gtest/gtest.h>

#include <cmath>

#include "level/zPlayer.hpp"
#include "platform/audio.hpp"
#include "progress/zMapController.hpp"
#include "support/level_fixture.hpp"

using leveltest::LevelTest;
using leveltest::SceneOptions;
using leveltest::tagged;
using vl::json;
using vl::vec2;

namespace {

// One target per contact rule, three units apart with boxes one unit wide. The tornadoes differ
// only in x scale (1, -1 and 0), which decides the side they throw to, and Plain is the control
// with no rule attached.
json hazards() {
    return json::array({tagged("Enemy", "Enemy", 20), tagged("Boss", "Boss", 23),
                        tagged("Check", "CheckPoint", 26), tagged("Orchid", "Orchid", 29),
                        tagged("Tornado", "Tornado", 32),
                        tagged("Mirrored", "Tornado", 35, {{"scale", {-1, 1}}}),
                        tagged("Flat", "Tornado", 38, {{"scale", {0, 1}}}),
                        tagged("Bouncer", "TornadoBounce", 41), tagged("Plain", "Untagged", 44)});
}

// Compares each axis with a tolerance, since some expected values are rounded, such as 4.472 for
// 4.47214.
void expectVel(vec2 got, vec2 want) {
    EXPECT_NEAR(got.x, want.x, 1e-3);
    EXPECT_NEAR(got.y, want.y, 1e-3);
}

class Player : public LevelTest {};

struct SteerCase {
    bool left, right, poisoned;
    vec2 want;
};

// Poison swaps left and right and slows the soul: left alone gives (-1.5, 3) clean but (1, 2)
// poisoned. Holding both cancels the sideways part and leaves a climb of 3, or 2.4 when poisoned.
TEST_F(Player, SteeringTableWithItsPoisonedColumn) {
    const vec2 drift{0.25f, -0.5f};  // what the body had before: kept when nothing is held
    const SteerCase cases[] = {
        {true, false, false, {-1.5f, 3}}, {false, true, false, {1.5f, 3}},
        {true, true, false, {0, 3}},      {false, false, false, drift},
        {true, false, true, {1, 2}},      {false, true, true, {-1, 2}},
        {true, true, true, {0, 2.4f}},    {false, false, true, drift},
    };
    load();
    // One scene serves all rows, so each row sets every flag again and inherits nothing from the
    // row before.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "left " << c.left << " right " << c.right << " poisoned " << c.poisoned);
        soul().isMoveLeft = c.left;
        soul().isMoveRight = c.right;
        soul().isPoisoned = c.poisoned;
        // Far longer than one tick, so poison cannot run out in the middle of a row.
        soul().timePoison = 100;
        // Restored for each row; otherwise the rows with no input would be checked against the
        // previous row's velocity.
        body().setVelocity(drift);
        h.run(1);
        expectVel(body().velocity(), c.want);
    }
}

TEST_F(Player, NoVelocityAtStartUntilAnInputIsHeldAndReleaseKeepsIt) {
    load();
    // Ten idle ticks show that the soul does not start climbing by itself.
    h.run(10);
    expectVel(body().velocity(), {0, 0});
    soul().f_PointerDownPanelRight();
    h.run(1);
    // Release does not brake: after five more ticks the velocity is still the one set while the
    // panel was held.
    soul().f_PointerUpPanelRight();
    h.run(5);
    expectVel(body().velocity(), {1.5f, 3});
}

TEST_F(Player, PoisonTimerCountsOnlyWhileAliveAndInControl) {
    load({}, hazards());
    touch("Orchid");
    EXPECT_TRUE(soul().isPoisoned);
    EXPECT_FLOAT_EQ(soul().timePoison, 5);
    EXPECT_FALSE(active("Soul/Glow"));
    EXPECT_TRUE(active("Soul/Poison"));

    // Thirty ticks without control, then thirty dead, would take a whole second off a running
    // timer. It must still read exactly 5 afterwards.
    soul().isLoseControl = true;
    h.run(30);
    soul().isLoseControl = false;
    soul().isDead = true;
    h.run(30);
    soul().isDead = false;
    EXPECT_FLOAT_EQ(soul().timePoison, 5);

    soul().f_PointerDownPanelLeft();
    // Five seconds are 300 ticks, so at 290 about a sixth of a second of poison is left.
    h.run(290);  // 290 of 300 ticks
    EXPECT_TRUE(soul().isPoisoned);
    touch("Orchid");  // a second orchid restarts the five seconds
    EXPECT_FLOAT_EQ(soul().timePoison, 5);
    // Less than one tick (1/60 s, about 0.017), so the next tick ends the poison.
    soul().timePoison = 0.01f;
    h.run(1);  // detoxified, but this tick still steers poisoned
    EXPECT_FALSE(soul().isPoisoned);
    EXPECT_TRUE(active("Soul/Glow"));
    EXPECT_FALSE(active("Soul/Poison"));
    expectVel(body().velocity(), {1, 2});
    // The left panel is still held, so the direction flips from the poisoned (1, 2) to the normal
    // (-1.5, 3) one tick after the cure.
    h.run(1);
    expectVel(body().velocity(), {-1.5f, 3});
}

// touched names an entity from hazards(). The testMode, won and dead flags are set on the soul
// before the contact, and the want fields are compared right after it.
struct ContactCase {
    const char* what;
    const char* touched;
    bool testMode, won, dead;
    bool wantDead;
    int wantDeaths;
    bool wantCheck, wantPoison, wantPushed;
};

// Test mode blocks enemies, tornadoes and bouncers but still lets checkpoints and orchids work. A
// dead soul reacts to nothing in the table, and a won soul cannot be killed yet still takes a
// checkpoint.
TEST_F(Player, ContactRulesByTagAndState) {
    const ContactCase cases[] = {
        {"enemy kills", "Enemy", false, false, false, true, 1, false, false, false},
        {"boss kills", "Boss", false, false, false, true, 1, false, false, false},
        {"test mode is immune", "Enemy", true, false, false, false, 0, false, false, false},
        {"won soul is immune", "Enemy", false, true, false, false, 0, false, false, false},
        {"second kill counts nothing", "Enemy", false, false, true, true, 0, false, false, false},
        {"checkpoint taken", "Check", false, false, false, false, 0, true, false, false},
        {"checkpoint in test mode", "Check", true, false, false, false, 0, true, false, false},
        {"checkpoint after the win", "Check", false, true, false, false, 0, true, false, false},
        {"checkpoint frozen while dead", "Check", false, false, true, true, 0, false, false, false},
        {"orchid poisons", "Orchid", false, false, false, false, 0, false, true, false},
        {"orchid in test mode", "Orchid", true, false, false, false, 0, false, true, false},
        {"no poison while dead", "Orchid", false, false, true, true, 0, false, false, false},
        {"tornado pushes", "Tornado", false, false, false, false, 0, false, false, true},
        {"tornado in test mode", "Tornado", true, false, false, false, 0, false, false, false},
        {"no tornado while dead", "Tornado", false, false, true, true, 0, false, false, false},
        {"bouncer pushes", "Bouncer", false, false, false, false, 0, false, false, true},
        {"bouncer in test mode", "Bouncer", true, false, false, false, 0, false, false, false},
        {"untagged does nothing", "Plain", false, false, false, false, 0, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The death message is counted per row, so entries from earlier rows must go first.
        h.engine.log.clear();
        // A new scene for each row, because a contact can change the checkpoint, the poison and
        // the death count.
        load({}, hazards());
        soul().isTestMode = c.testMode;
        soul().isWin = c.won;
        soul().isDead = c.dead;
        touch(c.touched);
        EXPECT_EQ(soul().isDead, c.wantDead);
        EXPECT_EQ(soul().deathCount, c.wantDeaths);
        // When no checkpoint is taken, the field still points at Start, so this compares false.
        EXPECT_EQ(soul().checkPoint.get() == h.find("Check"), c.wantCheck);
        EXPECT_EQ(soul().isPoisoned, c.wantPoison);
        EXPECT_EQ(soul().isLoseControl, c.wantPushed);
        // A counted kill logs exactly one message; a row with no counted death must log none, even
        // if the soul was already dead.
        EXPECT_EQ(h.engine.log.count("死亡"), c.wantDeaths > 0 ? 1u : 0u);
    }
}

TEST_F(Player, DeathPlaysItsSoundBurstsAndOpensTheRevivalPanel) {
    load({}, hazards());
    // Moved off the origin so that the sound's x of 2 and the burst's y of 3 prove that both take
    // the soul's position.
    h.find("Soul")->setPosition({2, 3, 0});
    // Opened first, so the later check shows that death closes it.
    h.find("HUD/Pause")->setActive(true);
    touch("Enemy");
    const auto& played = h.engine.subsystem<vl::Audio>()->played();
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0].clip, "death");
    EXPECT_FLOAT_EQ(played[0].position.x, 2);
    EXPECT_FALSE(active("Soul/Body"));
    vl::Entity* burst = h.find("Burst");
    ASSERT_NE(burst, nullptr);
    EXPECT_FLOAT_EQ(burst->position().y, 3);
    EXPECT_TRUE(active("HUD/Revival"));
    EXPECT_FALSE(active("HUD/Pause"));
    // The body keeps moving after death; the burst goes after two seconds.
    h.runFor(1.9);
    EXPECT_NE(h.find("Burst"), nullptr);
    // 1.9 s and then 2.1 s in total bracket the two-second lifetime of the burst.
    h.runFor(0.2);
    EXPECT_EQ(h.find("Burst"), nullptr);
}

TEST_F(Player, KillByAnotherPartNeitherCountsNorSounds) {
    load();
    // Sets the flag directly and skips the contact handler, as a killer with its own logic would.
    // The panel still opens, but the count and the sound belong to the contact path.
    soul().isDead = true;
    soul().Dead_ShowRevival();
    EXPECT_EQ(soul().deathCount, 0);
    EXPECT_TRUE(h.engine.subsystem<vl::Audio>()->played().empty());
    EXPECT_TRUE(active("HUD/Revival"));
}

// Follows the life count through one scene: 1, then 0 after a revival, 3 after skipping the ad, 2
// after the next revival and 7 after the video.
TEST_F(Player, RevivalSpendsLivesThenTheAdsPanelRaisesThem) {
    load({}, hazards());
    h.set("Soul", "zPlayer.life", 1);
    h.find("Start")->setPosition({1, -2, 0.5f});
    body().setVelocity({0.5f, 0.5f});
    touch("Enemy");
    soul().f_Revival_Yes();
    EXPECT_FALSE(soul().isDead);
    EXPECT_EQ(life(), 0);
    EXPECT_EQ(lifeText(), "0");
    EXPECT_TRUE(active("Soul/Body"));
    EXPECT_FALSE(active("HUD/Revival"));
    // All three axes come from the start point, including the depth of 0.5 that the soul did not
    // have before.
    const vl::vec3 p = h.find("Soul")->position();
    EXPECT_FLOAT_EQ(p.x, 1);
    EXPECT_FLOAT_EQ(p.y, -2);
    EXPECT_FLOAT_EQ(p.z, 0.5f);
    expectVel(body().velocity(), {0.5f, 0.5f});  // revival leaves the velocity alone

    touch("Enemy");
    // With no life to spend, the request opens the ads panel on top of the revival panel and the
    // soul stays dead, so the player can try again after gaining lives.
    soul().f_Revival_Yes();  // no life left
    EXPECT_TRUE(soul().isDead);
    EXPECT_TRUE(soul().isGetLife_);
    EXPECT_TRUE(active("HUD/Ads"));
    EXPECT_TRUE(active("HUD/Revival"));

    soul().f_IncreaseLife_SkipAds();
    EXPECT_EQ(lifeText(), "3");
    EXPECT_FALSE(active("HUD/Ads"));
    soul().f_Revival_Yes();
    EXPECT_FALSE(soul().isDead);
    EXPECT_EQ(life(), 2);
    soul().f_IncreaseLife_VideoAds();
    EXPECT_EQ(life(), 7);

    // Once a life has been asked for, deaths are no longer logged.
    h.engine.log.clear();
    touch("Enemy");
    // The three enemy touches in this test are all counted; only the log message stops.
    EXPECT_EQ(soul().deathCount, 3);
    EXPECT_FALSE(h.logged("死亡"));
}

TEST_F(Player, RevivalWhileAliveStillCostsALifeAndCuresPoison) {
    load({}, hazards());
    touch("Orchid");
    const int before = life();
    // Revival does not require a dead soul: a living one also pays a life, loses its poison and is
    // moved to the start point.
    soul().f_Revival_Yes();
    EXPECT_EQ(life(), before - 1);
    EXPECT_FALSE(soul().isPoisoned);
    EXPECT_FLOAT_EQ(h.find("Soul")->position().y, -2);
}

// With no place to revive at, the request logs an error and changes nothing: the life is not spent
// and the panel stays open.
TEST_F(Player, RevivalWithoutACheckPointLeavesTheSoulDead) {
    SceneOptions o;
    o.checkPoint = false;
    load(o, hazards());
    touch("Enemy");
    const int before = life();
    soul().f_Revival_Yes();
    EXPECT_TRUE(soul().isDead);
    EXPECT_EQ(life(), before);
    EXPECT_GE(h.engine.log.errorCount(), 1u);
    EXPECT_TRUE(active("HUD/Revival"));
}

// Skipping the ad adds 3 and the video adds 5, so the default of 2 becomes 5 and then 10, with no
// life text to update.
TEST_F(Player, LifeRaisingWithoutAHudOnlyChangesLife) {
    SceneOptions o;
    o.hud = false;
    load(o);
    EXPECT_EQ(life(), 2);  // no progress store: the default
    soul().f_IncreaseLife_SkipAds();
    EXPECT_EQ(life(), 5);
    soul().f_IncreaseLife_VideoAds();
    EXPECT_EQ(soul().f_GetLife(), 10);
}

TEST_F(Player, LivesByLevelIndex) {
    SceneOptions withStore;
    withStore.store = true;
    load(withStore);
    EXPECT_EQ(life(), 5);
    // The store outlives the level scenes; each new soul reads its selection.
    const std::pair<int, int> cases[] = {{0, 5}, {3, 5}, {4, 4}, {6, 4}, {7, 3}, {24, 3}};
    for (auto [level, lives] : cases) {
        SCOPED_TRACE(level);
        // Must be set before load(), since a soul takes its lives from the selection when it
        // starts. The default options add no store, so the one from the first load is used.
        zMapController::instance->IDLevelChoose = level;
        load();
        EXPECT_EQ(life(), lives);
        EXPECT_EQ(lifeText(), std::to_string(lives));
    }
}

struct WindCase {
    const char* tornado;
    vec2 want;
};

// Only a positive x scale throws to the right. Flat, with scale 0, goes left just like the
// mirrored tornado.
TEST_F(Player, WindThrowsAsideByTheTornadoMirror) {
    const WindCase cases[] = {{"Tornado", {15, 5}}, {"Mirrored", {-15, 5}}, {"Flat", {-15, 5}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tornado);
        load({}, hazards());
        soul().isMoveLeft = true;
        touch(c.tornado);
        EXPECT_TRUE(soul().isLoseControl);
        h.run(1);
        expectVel(body().velocity(), c.want);  // steering waits while control is lost
        // Let go before control returns; otherwise steering would overwrite the throw velocity
        // that the last check expects to find.
        soul().isMoveLeft = false;
        h.runFor(1.0);
        EXPECT_FALSE(soul().isLoseControl);
        expectVel(body().velocity(), c.want);  // not reset afterwards
    }
}

struct BounceCase {
    const char* what;
    vec2 velocity;
    vl::vec3 bouncerOffset;  // bouncer centre relative to the soul
    vec2 want;
};

// The velocity is mirrored on the direction from bouncer to soul, then scaled to a speed of 10.
// For (1.5, 3) with the bouncer below, y flips to give (1.5, -3) of length 3.354, and scaling
// gives (4.472, -8.944). The flip happens whichever way the soul was moving, and a zero velocity
// has no direction to scale, so it stays zero.
TEST_F(Player, BounceReflectsAboutTheLineFromTheBouncer) {
    const BounceCase cases[] = {
        {"bouncer below", {1.5f, 3}, {0, -1, 0}, {4.472f, -8.944f}},
        {"bouncer to the side", {0, 3}, {1, 0, 0}, {0, 10}},
        {"moving away from it, flipped anyway", {0, -3}, {0, -1, 0}, {0, 10}},
        {"at rest stays at rest", {0, 0}, {0, -1, 0}, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        load({}, hazards());
        // Placed relative to the soul, because the bounce depends on both positions.
        h.find("Bouncer")->setPosition(h.find("Soul")->position() + c.bouncerOffset);
        body().setVelocity(c.velocity);
        touch("Bouncer");
        // Checked before any tick, so this is the result of the bounce alone.
        expectVel(body().velocity(), c.want);
        EXPECT_TRUE(soul().isLoseControl);
        h.runFor(1.0);
        EXPECT_FALSE(soul().isLoseControl);
    }
}

TEST_F(Player, KeysSteerReviveAndToggleTestMode) {
    load();
    auto& in = h.engine.input;
    in.pressKey("A");
    h.run(1);
    EXPECT_TRUE(soul().isMoveLeft);
    in.pressKey("D");
    h.run(1);
    EXPECT_TRUE(soul().isMoveRight);
    h.run(1);  // keys are read in the frame tick, after this frame's physics
    // A and D held together act like both panels: no sideways movement, only the climb.
    expectVel(body().velocity(), {0, 3});
    in.releaseKey("A");
    in.releaseKey("D");
    h.run(1);
    EXPECT_FALSE(soul().isMoveLeft);
    EXPECT_FALSE(soul().isMoveRight);

    const int before = life();
    in.pressKey("M");
    h.run(1);
    EXPECT_EQ(life(), before);  // on release, not on press
    in.releaseKey("M");
    h.run(1);
    EXPECT_EQ(life(), before - 1);

    in.pressKey("N");
    // Press and release fall between two ticks, and the toggle must still register.
    in.releaseKey("N");
    h.run(1);
    EXPECT_TRUE(soul().isTestMode);
    EXPECT_FLOAT_EQ(h.find("HUD/TestMode")->getComponent<vl::Image>()->color.a, 1.0f);
    EXPECT_FALSE(soul().f_TestMode());
}

TEST_F(Player, RealContactsThroughPhysics) {
    // The position override replaces the far-off default and puts the enemy directly above the
    // soul.
    load({}, json::array({tagged("Enemy", "Enemy", 0, {{"position", {0, 3}}})}));
    soul().f_PointerDownPanelLeft();
    soul().f_PointerDownPanelRight();
    // The block's lower edge is at 2.5 and the soul's radius is 0.25, so they meet at a height of
    // 2.25, after about 0.75 s at speed 3.
    h.runFor(1.0);  // climbs 3 units straight into the block
    EXPECT_TRUE(soul().isDead);
    EXPECT_EQ(soul().deathCount, 1);
}

TEST_F(Player, FirstSoulStaysTheInstance) {
    // The second zPlayer follows the soul in the entity list. It must not take over the instance,
    // and its entity must remain in the scene.
    load({}, json::array({json{{"name", "Second"}, {"components", {{{"type", "zPlayer"}}}}}}));
    EXPECT_EQ(zPlayer::instance.get(), &soul());
    EXPECT_NE(h.find("Second"), nullptr);
}

}  // namespace
