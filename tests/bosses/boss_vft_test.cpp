// The fly-trap boss and its arena's blocks: the hit reactions on the mood
// parameter, a hit during a lunge, the death (which stops no bite), the
// introduction's end, and the blocks' cycle and their stops.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "bosses/zBoss.hpp"
#include "bosses/zBossVFT.hpp"
#include "bosses/zRockFallSaw_BossVFT.hpp"
#include "bosses/zStopMoveSaw.hpp"
#include "level/zWinArea.hpp"
#include "platform/math.hpp"
#include "support/level_fixture.hpp"

using vl::json;
using vl::vec3;

namespace {
using vltest::sameAngle;

// The boss from its template, its root at (0, 20) (the head rests at
// (0, 21), mouth down; the reach covers y 14.6 to 19.1), far above the soul at
// the origin. One arena block at (-10, 0) moving out to (-6, 0) after 1 s, a
// move lasting 1 s and a 0.2 s pause at each end, with its stop far away.
class FlyTrapBoss : public leveltest::LevelTest {
protected:
    void loadBoss(int hp = 6) {
        json segs = json::array();
        for (int i = 0; i < 2 * hp; ++i)
            segs.push_back(
                {{"name", "S" + std::to_string(i)},
                 {"components", {{{"type", "Animator"}, {"controller", "boss_hp_segment"}}}}});
        json ents = json::array();
        ents.push_back({{"name", "Bar"}, {"children", segs}});
        ents.push_back(
            {{"template", "prefab_BossVFT"},
             {"name", "Boss"},
             {"position", {0, 20}},
             {"overrides", {{"Head/HitBox", {{"zBoss", {{"parentHP", "Bar"}, {"HP", hp}}}}}}}});
        ents.push_back({{"template", "prefab_BossVFTBlock"},
                        {"name", "Block1"},
                        {"position", {-10, 0}},
                        {"zRockFallSaw_BossVFT", {{"delay", 1}, {"speed", 1}, {"Wait", 0.2}}},
                        {"overrides", {{"Target", {{"position", {4, 0}}}}}}});
        ents.push_back({{"template", "prefab_StopMoveSaw"},
                        {"name", "Stop1"},
                        {"position", {-30, 0}},
                        {"zStopMoveSaw", {{"saw", "Block1"}}}});
        ents.push_back(leveltest::tagged("Spike", "Enemy", 40));
        load({}, ents);
        soul().isTestMode = true;  // bites are watched here, not died of
    }
    zBossVFT& vft() { return *h.find("Boss")->getComponent<zBossVFT>(); }
    zBoss& core() { return *h.find("Boss/Head/HitBox")->getComponent<zBoss>(); }
    vl::Animator& anim() { return *h.find("Boss")->getComponent<vl::Animator>(); }
    vl::Entity& head() { return *h.find("Boss/Head"); }
    int mood() { return anim().getInteger("StateAttack"); }
    void strike() { core().OnTriggerEnter(*h.find("Spike")->getComponent<vl::Collider>()); }
    // Puts the soul at `p` and runs until a lunge has started (at most 10 frames).
    bool lungeAt(vec3 p) {
        h.find("Soul")->setPosition(p);
        body().setVelocity({0, 0});
        for (int f = 0; f < 10; ++f) {
            h.run(1);
            if (vft().isAttack) return true;
        }
        return false;
    }
    void soulAway() {
        h.find("Soul")->setPosition({30, 0, 0});
        body().setVelocity({0, 0});
    }
    float blockX() { return h.find("Block1/Block")->position().x; }
    void enterStop(const std::string& what = "Boss/Head/HitBox") {
        h.find("Stop1")->getComponent<zStopMoveSaw>()->OnTriggerEnter(
            *h.find(what)->getComponent<vl::Collider>());
    }
};

TEST_F(FlyTrapBoss, IntroductionEndsWithTheHeadsAnimatorOffAndTheHandlersOnTheCore) {
    loadBoss();
    EXPECT_EQ(h.get("Boss/Head/HitBox", "zBoss.hurt"),
              (json{{"handler", "zBossVFT.PlayHurtAnimation"}, {"owner", "Boss"}}));
    EXPECT_EQ(h.get("Boss/Head/HitBox", "zBoss.dead"),
              (json{{"handler", "zBossVFT.PlayDeadAnimation"}, {"owner", "Boss"}}));
    EXPECT_EQ(vft().boss.get(), &core());
    EXPECT_TRUE(soul().isLoseControl);
    EXPECT_TRUE(h.find("Boss/Head")->getComponent<vl::Animator>()->enabled());
    h.runFor(1.55);
    EXPECT_FALSE(soul().isLoseControl);
    EXPECT_FALSE(h.find("Boss/Head")->getComponent<vl::Animator>()->enabled());
    // The jaws opened to rest over DelayAfterFallBack (1 s).
    EXPECT_TRUE(sameAngle(h.find("Boss/Head/JawLeft")->localEulerAngles().z, 10));
    EXPECT_TRUE(sameAngle(h.find("Boss/Head/JawRight")->localEulerAngles().z, -10));
}

TEST_F(FlyTrapBoss, HitsOneAndTwoPulseStateAttackForASecondFromTheThirdItStaysTwo) {
    loadBoss();
    h.runFor(1.6);
    struct Hit {
        int mood, moodASecondLater;
    };
    const std::vector<Hit> hits = {{1, 0}, {1, 0}, {2, 2}, {2, 2}, {2, 2}};
    for (std::size_t i = 0; i < hits.size(); ++i) {
        strike();
        h.run(8);  // the second bar segment goes at 0.1 s, then `hurt`
        EXPECT_EQ(vft().countHurt, int(i) + 1);
        EXPECT_EQ(mood(), hits[i].mood) << "hit " << i + 1;
        EXPECT_EQ(anim().currentState(1), "Boss_VFT_Hurt") << "hit " << i + 1;
        EXPECT_EQ(anim().currentState(0), hits[i].mood == 1 ? "Angry" : "Furious");
        h.runFor(1.0);
        EXPECT_EQ(mood(), hits[i].moodASecondLater) << "hit " << i + 1;
        EXPECT_EQ(anim().currentState(1), "None") << "the hurt flicker ends";
        h.runFor(0.2);  // past the core's grace period
    }
    EXPECT_EQ(anim().currentState(0), "Furious");
    EXPECT_FLOAT_EQ(anim().getLayerWeight(3), 1);
    strike();  // the sixth: dead
    h.run(8);
    EXPECT_EQ(core().HP, 0);
    EXPECT_EQ(vft().countHurt, 5);
    EXPECT_EQ(anim().currentState(1), "Boss_VFT_Dead");
    EXPECT_FLOAT_EQ(anim().getLayerWeight(3), 0);
    EXPECT_EQ(mood(), 2);
    // Handlers given false do nothing.
    vft().PlayHurtAnimation(false);
    vft().PlayDeadAnimation(false);
    EXPECT_EQ(vft().countHurt, 5);
}

TEST_F(FlyTrapBoss, AHitDuringALungeLeavesItToRunItsCourse) {
    loadBoss();
    h.runFor(1.6);
    const vec3 rest = head().position();
    ASSERT_TRUE(lungeAt(rest + vec3(0, -3, 0)));  // straight below the hanging head
    const double t0 = h.engine.time.time();
    h.runFor(0.3);
    strike();
    h.run(8);
    EXPECT_EQ(anim().currentState(1), "Boss_VFT_Hurt");
    EXPECT_EQ(mood(), 1);
    EXPECT_TRUE(vft().isAttack);
    while (h.engine.time.time() < t0 + 0.55) h.run(1);
    // Turned mouth down (a soul below: angle -90, so -180) and at the soul's spot.
    EXPECT_TRUE(sameAngle(head().eulerAngles().z, 180)) << head().eulerAngles().z;
    EXPECT_LT(glm::length(head().position() - (rest + vec3(0, -3, 0))), 0.01f);
    soulAway();
    while (h.engine.time.time() < t0 + 2.45) h.run(1);
    EXPECT_TRUE(vft().isAttack);
    EXPECT_LT(glm::length(head().position() - rest), 0.01f);
    h.runFor(0.1);
    EXPECT_FALSE(vft().isAttack);
}

TEST_F(FlyTrapBoss, DeathLeavesTheWinAreaAfter1_75sAndStopsNoBite) {
    loadBoss(1);
    h.runFor(1.6);
    strike();
    h.run(7);  // `dead` comes with the second bar segment, 0.1 s on
    ASSERT_EQ(core().HP, 0);
    EXPECT_EQ(anim().currentState(1), "Boss_VFT_Dead");
    h.runFor(1.6);
    EXPECT_EQ(h.engine.findComponent<zWinArea>(), nullptr);
    // The dead boss still bites a soul within reach.
    const vec3 spot = head().position() + vec3(1.5f, -2, 0);
    ASSERT_TRUE(lungeAt(spot));
    h.runFor(0.15);
    ASSERT_NE(h.engine.findComponent<zWinArea>(), nullptr);
    EXPECT_EQ(h.engine.findComponent<zWinArea>()->entity().position(), vec3(0, 20, 0));
    h.runFor(0.4);
    EXPECT_LT(glm::length(head().position() - spot), 0.01f);
    // A soul that is not there, or dead, starts nothing more.
    soulAway();
    h.runFor(2.5);
    EXPECT_FALSE(vft().isAttack);
    soul().isDead = true;
    EXPECT_FALSE(lungeAt(spot));
}

// ---- The arena's blocks ----

TEST_F(FlyTrapBoss, BlockCycleIsTwoMovesAndTwoPausesAfterItsDelay) {
    loadBoss();
    EXPECT_FALSE(h.find("Block1/Target")->activeSelf());
    EXPECT_EQ(h.get("Block1", "zRockFallSaw_BossVFT.StartPos"), (json{-10, 0, 0}));
    // {time from the first frame, where the block is: rest, out, or 0 for on
    // its way}; out 1-2 and 3.4-4.4, back 2.2-3.2 and 4.6-5.6.
    const float kRest = -10, kOut = -6, kMoving = 0;
    const std::vector<std::pair<double, float>> at = {
        {0.9, kRest},   {1.5, kMoving}, {2.1, kOut},    {2.7, kMoving}, {3.3, kRest},
        {3.9, kMoving}, {4.5, kOut},    {5.1, kMoving}, {5.7, kRest}};
    double now = 0;
    for (auto [t, x] : at) {
        h.runFor(t - now);
        now = t;
        if (x == kMoving) {
            EXPECT_GT(blockX(), kRest + 0.2f) << "at " << t << " s";
            EXPECT_LT(blockX(), kOut - 0.2f) << "at " << t << " s";
        } else {
            EXPECT_NEAR(blockX(), x, 0.05f) << "at " << t << " s";
        }
    }
}

struct StopCase {
    const char* name;
    std::vector<double> entries;  // times the head enters the stop
    bool movedFirst;              // whether the block was out when first stopped
};

class BlockStops : public FlyTrapBoss, public ::testing::WithParamInterface<StopCase> {};

TEST_P(BlockStops, TheBlockIsAtRestSpeedSecondsAfterTheLastEntryForGood) {
    const StopCase& c = GetParam();
    loadBoss();
    double now = 0;
    for (double t : c.entries) {
        h.runFor(t - now);
        now = t;
        enterStop();
    }
    if (c.movedFirst) {
        h.runFor(0.5);
        EXPECT_LT(blockX(), -8.5f) << "turned back at once, not carried on out";
        EXPECT_GT(blockX(), -9.95f) << "still on its way back";
        h.runFor(0.55);
    }
    EXPECT_NEAR(blockX(), -10, 0.01f);
    float furthest = blockX();
    for (int i = 0; i < 6 * 60; ++i) {
        h.run(1);
        furthest = std::max(furthest, blockX());
    }
    EXPECT_NEAR(furthest, -10, 0.01f) << "never moves again";
}

INSTANTIATE_TEST_SUITE_P(Entries, BlockStops,
                         ::testing::Values(StopCase{"MidMove", {1.5}, true},
                                           StopCase{"BeforeTheFirstMove", {0.5}, false},
                                           StopCase{"AgainOnTheWayBack", {1.5, 1.8}, true},
                                           StopCase{"AgainAtRest", {1.5, 3.0}, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FlyTrapBoss, OnlyABossTaggedEntryStopsABlock) {
    loadBoss();
    h.runFor(1.5);
    enterStop("Soul");
    enterStop("Spike");
    h.runFor(0.6);
    EXPECT_NEAR(blockX(), -6, 0.05f);
}

}  // namespace
