// The boss core: hits through "Enemy" contacts with their grace period, the
// HP bar walk from its end, the events (dead only on exactly 0), the fill
// timing, the boss camera and the arena entry.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "bosses/boss_fixture.hpp"
#include "bosses/zBossIn.hpp"
#include "bosses/zCameraBoss.hpp"

using bosstest::BossOptions;
using bosstest::BossTest;
using vl::json;

namespace {

using LevelTestBossIn = leveltest::LevelTest;

struct Events {
    int hurt = 0, dead = 0;
    std::vector<double> hurtAt;
};

void listen(zBoss& b, Events& ev, vl::Engine& e) {
    b.hurt.assign([&ev, &e](bool v) {
        EXPECT_TRUE(v);
        ++ev.hurt;
        ev.hurtAt.push_back(e.time.time());
    });
    b.dead.assign([&ev](bool v) {
        EXPECT_TRUE(v);
        ++ev.dead;
    });
}

TEST_F(BossTest, TwelveSegmentsSixHitsLoseTwoEachFromTheEnd) {
    loadBoss();
    Events ev;
    listen(boss(), ev, h.engine);
    ASSERT_EQ(boss().childsHP.size(), 12u);
    EXPECT_EQ(boss().maxHP, 6);
    for (int hit = 1; hit <= 6; ++hit) {
        strike();
        h.runFor(1.2);
        std::vector<bool> want(12, false);
        for (int i = 12 - 2 * hit; i < 12; ++i) want[static_cast<std::size_t>(i)] = true;
        EXPECT_EQ(lost(), want) << "after hit " << hit;
        EXPECT_EQ(boss().HP, 6 - hit);
    }
    EXPECT_EQ(ev.hurt, 5);
    EXPECT_EQ(ev.dead, 1);
    EXPECT_TRUE(h.logged("Win"));
    // Dead for good: nothing more is counted or raised.
    EXPECT_TRUE(boss().isAttack);
    strike();
    h.runFor(1.2);
    EXPECT_EQ(boss().HP, 0);
    EXPECT_EQ(ev.dead, 1);
}

struct ShortBar {
    int segments;
    int unlostBefore;  // segments still unlost when the hit lands
    int markedByHit;   // how many the hit marks
    double hurtDelay;  // from the contact to hurt
};

class ShortBars : public BossTest, public ::testing::WithParamInterface<ShortBar> {};

TEST_P(ShortBars, TheHitMarksWhatIsLeftAndPausesOnlyAfterAMark) {
    const ShortBar c = GetParam();
    loadBoss(BossOptions{.segments = c.segments});
    Events ev;
    listen(boss(), ev, h.engine);
    // Lose all but `unlostBefore` first (by hand: the flags are what the walk reads).
    for (int i = c.unlostBefore; i < c.segments; ++i)
        boss().childsHP[static_cast<std::size_t>(i)]->setBool("Lost", true);
    const double t0 = h.engine.time.time();
    strike();
    h.runFor(0.5);
    EXPECT_EQ(lostCount(), c.segments - c.unlostBefore + c.markedByHit);
    ASSERT_EQ(ev.hurt, 1);
    EXPECT_NEAR(ev.hurtAt[0] - t0, c.hurtDelay, 1.0 / 60 + 1e-6);
    EXPECT_EQ(boss().HP, 5);
}

INSTANTIATE_TEST_SUITE_P(Bars, ShortBars,
                         ::testing::Values(ShortBar{12, 12, 2, 0.1}, ShortBar{12, 1, 1, 0.1},
                                           ShortBar{12, 0, 0, 0.0}, ShortBar{0, 0, 0, 0.0}));

TEST_F(BossTest, GracePeriodIgnoresASecondContactAtHalfASecondCountsOneAt1_2) {
    loadBoss();
    strike();
    h.runFor(0.5);
    strike("Spike2");
    h.runFor(0.1);
    EXPECT_EQ(boss().HP, 5);
    h.runFor(0.6);  // 1.2 s after the first contact
    EXPECT_FALSE(boss().isAttack);
    strike("Spike2");
    h.run(1);
    EXPECT_EQ(boss().HP, 4);
}

struct StartHP {
    int hp;
    int hurts;  // over three hits
    int deads;
};

class StartValues : public BossTest, public ::testing::WithParamInterface<StartHP> {};

TEST_P(StartValues, DeadOnlyOnExactlyZero) {
    const StartHP c = GetParam();
    loadBoss(BossOptions{.bossFields = {{"HP", c.hp}}});
    Events ev;
    listen(boss(), ev, h.engine);
    for (int i = 0; i < 3; ++i) {
        strike();
        h.runFor(1.2);
    }
    EXPECT_EQ(ev.hurt, c.hurts);
    EXPECT_EQ(ev.dead, c.deads);
}

INSTANTIATE_TEST_SUITE_P(HP, StartValues,
                         ::testing::Values(StartHP{1, 0, 1}, StartHP{2, 1, 1}, StartHP{0, 3, 0},
                                           StartHP{-2, 3, 0}));

TEST_F(BossTest, OnlyEnemyContactsCount) {
    loadBoss();
    boss().OnTriggerEnter(*h.find("Soul")->getComponent<vl::Collider>());
    h.runFor(0.5);
    EXPECT_EQ(boss().HP, 6);
    EXPECT_FALSE(boss().isAttack);
    EXPECT_EQ(lostCount(), 0);
    EXPECT_FALSE(soul().isDead);  // the boss's own rule never kills; the soul's does
}

TEST_F(BossTest, EmptySlotsAreSkippedAndTheHitStillCounts) {
    loadBoss();
    strike();
    h.runFor(1.2);
    EXPECT_EQ(boss().HP, 5);
    EXPECT_TRUE(h.logged("Hurt"));
    EXPECT_EQ(h.get(hitPath(), "zBoss.hurt"), nullptr);
}

struct Fill {
    int segments;
    float step;
};

class FillTimes : public BossTest, public ::testing::WithParamInterface<Fill> {};

TEST_P(FillTimes, SegmentKFillsAtKStepsAndTheFillEndsAfterNPlusOne) {
    const Fill c = GetParam();
    loadBoss(BossOptions{.segments = c.segments, .bossFields = {{"timeFill1HP", c.step}}});
    const double t0 = h.engine.time.time();
    boss().CallIEnumratorHPFillUp();
    const double end = (c.segments + 1) * c.step;
    std::vector<double> filledAt(static_cast<std::size_t>(c.segments), -1);
    double endedAt = -1;
    while (h.engine.time.time() - t0 < end + 0.2) {
        h.run(1);
        const double t = h.engine.time.time() - t0;
        for (int i = 0; i < c.segments; ++i) {
            const std::string st = boss().childsHP[static_cast<std::size_t>(i)]->currentState();
            if (filledAt[static_cast<std::size_t>(i)] < 0 && (st == "HP_Fill" || st == "Full"))
                filledAt[static_cast<std::size_t>(i)] = t;
        }
        if (endedAt < 0 && !boss().isSequenceRunning("HPFillUp")) endedAt = t;
    }
    for (int i = 0; i < c.segments; ++i)
        EXPECT_NEAR(filledAt[static_cast<std::size_t>(i)], i * c.step, 1.0 / 60 + 1e-6)
            << "segment " << i;
    EXPECT_NEAR(endedAt, end, 1.0 / 60 + 1e-6);
    EXPECT_EQ(lostCount(), 0);  // the fill leaves the flags alone
}

// The first segment's state shows at the end of its frame, hence the tolerance.
INSTANTIATE_TEST_SUITE_P(Bars, FillTimes,
                         ::testing::Values(Fill{12, 0.1f}, Fill{3, 0.25f}, Fill{0, 0.1f}));

TEST_F(BossTest, CameraClosesThreeAndAHalfPercentPerFrameWhateverTheFrameTime) {
    loadBoss();
    auto& cam = *h.find("Rig")->getComponent<zCameraBoss>();
    EXPECT_EQ(zCameraBoss::instance.get(), &cam);
    h.find("Rig")->setPosition({0, 0, -10});
    cam.SetTarget(h.find("Boss"));  // goal (0, 8, -10)
    auto gap = [&] { return 8.0f - h.find("Rig")->position().y; };
    h.run(129);
    EXPECT_GT(gap(), 0.08f);
    h.run(1);
    EXPECT_LT(gap(), 0.08f);  // within 1 % after 130 late ticks
    EXPECT_NEAR(gap(), 8.0f * std::pow(0.965f, 130.0f), 1e-3f);

    // At 30 fps one second of play closes far less: the fraction is per frame.
    h.find("Rig")->setPosition({0, 0, -10});
    h.run(30, 1.0 / 30);
    EXPECT_NEAR(gap(), 8.0f * std::pow(0.965f, 30.0f), 1e-3f);
    // The time scale does not enter.
    h.engine.time.setTimeScale(0);
    h.find("Rig")->setPosition({0, 0, -10});
    h.run(10);
    EXPECT_NEAR(gap(), 8.0f * std::pow(0.965f, 10.0f), 1e-3f);
    h.engine.time.setTimeScale(1);
    // A scene may let the camera take only part of the target's sideways moves.
    cam.followFactor = {0.25f, 1, 1};
    h.find("Boss")->setPosition({8, 8, 0});
    h.run(400);
    EXPECT_NEAR(h.find("Rig")->position().x, 2.0f, 1e-3f);
    EXPECT_NEAR(gap(), 0.0f, 1e-3f);
    // No target: the camera stays.
    cam.SetTarget(nullptr);
    const vl::vec3 at = h.find("Rig")->position();
    h.run(10);
    EXPECT_EQ(h.find("Rig")->position(), at);
}

TEST_F(LevelTestBossIn, OpensTheWarningOnEverySoulEntryOnly) {
    load({}, json::array(
                 {json{{"name", "In"},
                       {"position", {0, 60}},
                       {"components",
                        {{{"type", "BoxCollider2D"}, {"isTrigger", true}}, {{"type", "zBossIn"}}}}},
                  leveltest::tagged("Spike", "Enemy", 20)}));
    auto& in = *h.find("In")->getComponent<zBossIn>();
    in.OnTriggerEnter(*h.find("Spike")->getComponent<vl::Collider>());
    EXPECT_FALSE(active("HUD/Boss"));
    for (int entry = 0; entry < 2; ++entry) {
        in.OnTriggerEnter(*h.find("Soul")->getComponent<vl::Collider>());
        EXPECT_TRUE(active("HUD/Boss")) << "entry " << entry;
        h.find("HUD/Boss")->setActive(false);
        ASSERT_FALSE(active("HUD/Boss"));
    }
}

}  // namespace
