// The rock trap: held still until the soul enters its zone, falls once,
// and kills a living, playing soul without counting a death.
#include <gtest/gtest.h>

#include <string>

#include "hazards/zTRF_TrapRockFall.hpp"
#include "level/zPlayer.hpp"
#include "platform/physics.hpp"
#include "support/harness.hpp"

using vl::vec3;
using vltest::Harness;

namespace {

// The trap's zone spans x -1.2..1.2 and y -2.5..3.5 under its rock at
// (0, 4). The soul waits outside at (5, 0).
const char* kTrap = R"({ "entities": [
  { "template": "prefab_HUD", "name": "HUD" },
  { "name": "Player", "tag": "Player", "position": [5, 0],
    "components": [
      { "type": "Rigidbody2D", "gravityScale": 0, "fixedRotation": true },
      { "type": "CircleCollider2D", "radius": 0.3 },
      { "type": "zPlayer", "NormalPlayer": "Player/Body", "checkPoint": "Player" } ],
    "children": [ { "name": "Body" } ] },
  { "template": "prefab_TrapRock", "name": "Trap", "position": [0, 4] } ] })";

struct TrapRock : ::testing::Test {
    Harness h;
    zPlayer* soul = nullptr;
    vl::Entity* rock = nullptr;
    void SetUp() override {
        ASSERT_TRUE(h.loadText(kTrap));
        h.run(1);
        soul = h.find("Player")->getComponent<zPlayer>();
        rock = h.find("Trap/Rock");
    }
    bool simulated() { return rock->getComponent<vl::Rigidbody2D>()->isSimulated(); }
};

TEST_F(TrapRock, HangsStillUntilTheSoulEntersThenFallsOnlyDown) {
    h.runFor(1);
    EXPECT_FALSE(simulated());
    EXPECT_EQ(rock->position(), vec3(0, 4, 0));
    // In the zone but beside the rock's line of fall.
    h.find("Player")->setPosition(vec3(1.1f, 0, 0));
    h.run(2);
    EXPECT_TRUE(simulated());
    h.runFor(0.2);
    h.find("Player")->setPosition(vec3(5, 0, 0));  // leave ...
    h.runFor(0.2);
    h.find("Player")->setPosition(vec3(1.1f, 0, 0));  // ... and come back
    float last = rock->position().y;
    for (int f = 0; f < 30; ++f) {
        h.run(1);
        ASSERT_LE(rock->position().y, last + 1e-4f) << "frame " << f;
        last = rock->position().y;
    }
    EXPECT_LT(last, 2.0f);
    EXPECT_TRUE(simulated());
    EXPECT_FALSE(soul->isDead);
}

struct FlagCase {
    const char* name;
    bool dead, win, testMode;
    bool kills;
};

class TrapRockKill : public ::testing::TestWithParam<FlagCase> {};

TEST_P(TrapRockKill, KillsOnlyALivingPlayingSoulAndCountsNoDeath) {
    const FlagCase& c = GetParam();
    Harness h;
    ASSERT_TRUE(h.loadText(kTrap));
    h.run(1);
    zPlayer* soul = h.find("Player")->getComponent<zPlayer>();
    soul->isDead = c.dead;
    soul->isWin = c.win;
    soul->isTestMode = c.testMode;
    h.find("Player")->setPosition(vec3(0, 0, 0));  // right under the rock
    h.runFor(1.5);
    EXPECT_LT(h.find("Trap/Rock")->position().y, 1.5f) << "the rock fell onto the soul";
    EXPECT_EQ(soul->isDead, c.dead || c.kills);
    EXPECT_EQ(soul->deathCount, 0);
    // The death sequence hides the soul's body; no kill leaves it shown.
    EXPECT_EQ(h.find("Player/Body")->activeSelf(), !c.kills);
}

INSTANTIATE_TEST_SUITE_P(Flags, TrapRockKill,
                         ::testing::Values(FlagCase{"Alive", false, false, false, true},
                                           FlagCase{"AlreadyDead", true, false, false, false},
                                           FlagCase{"Won", false, true, false, false},
                                           FlagCase{"TestMode", false, false, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TrapRockScene, WithoutARigidBodyIsReported) {
    Harness h;
    ASSERT_TRUE(h.loadText(
        R"({ "entities": [ { "name": "Bare", "components": [ { "type": "zTRF_TrapRockFall" } ] } ] })"));
    h.run(1);
    EXPECT_TRUE(
        h.logged("zTRF_TrapRockFall at \"Bare\": no Rigidbody2D on it or its descendants to hold"));
}

}  // namespace
