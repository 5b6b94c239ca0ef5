// Repeating rock traps: the single rock's cycle and start delay, the snap
// back on re-enable, the double rock closing together, and the rock saw
// with its follower.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "hazards/zDoubleRockFall.hpp"
#include "hazards/zRockFall.hpp"
#include "hazards/zRockFallSaw.hpp"
#include "hazards/zSawFollowRock.hpp"
#include "support/harness.hpp"

using vl::vec3;
using vltest::Harness;

namespace {

constexpr float kTol = 0.01f;

// A rock resting at (0, 0) that drops to (0, -4).
const char* kRockFall = R"({ "entities": [
  { "name": "Trap", "components": [
      { "type": "zRockFall", "Rock": "Trap/Rock", "Target": "Trap/Target",
        "delay": 0.5, "speed": 1, "Wait": 0.5 } ],
    "children": [ { "name": "Rock" }, { "name": "Target", "position": [0, -4] } ] } ] })";

float rockY(Harness& h) { return h.find("Trap/Rock")->position().y; }

TEST(RockFall, CycleKeepsItsTimingsOverTwoRounds) {
    Harness h;
    ASSERT_TRUE(h.loadText(kRockFall));
    EXPECT_FALSE(h.find("Trap/Target")->activeSelf());
    EXPECT_EQ(h.get("Trap", "zRockFall.TempPos"), vl::json::array({0, 0, 0}));
    // Cycle of 2 x speed + 2 x Wait = 3 s, the first one after the 0.5 s delay.
    struct Probe {
        double at;
        float y;
    } probes[] = {
        {0.45, 0}, {1.75, -4}, {1.95, -4}, {3.25, 0}, {3.45, 0}, {4.75, -4}, {6.25, 0},
    };
    double now = 0;
    for (const auto& p : probes) {
        h.runFor(p.at - now);
        now = p.at;
        EXPECT_NEAR(rockY(h), p.y, kTol) << "at " << p.at << " s";
    }
}

TEST(RockFall, ZeroDelayDropsWithinAFrame) {
    Harness h;
    ASSERT_TRUE(h.loadText(kRockFall));
    h.set("Trap", "zRockFall.delay", 0);
    h.find("Trap")->setActive(false);
    h.find("Trap")->setActive(true);
    h.run(2);
    EXPECT_LT(rockY(h), -0.01f);
}

TEST(RockFall, ReEnableSnapsBackAndWaitsTheDelayAgain) {
    Harness h;
    ASSERT_TRUE(h.loadText(kRockFall));
    h.runFor(1.0);  // half-way down
    ASSERT_LT(rockY(h), -1.0f);
    h.find("Trap")->setActive(false);
    h.runFor(0.2);
    h.find("Trap")->setActive(true);
    EXPECT_EQ(h.find("Trap/Rock")->position(), vec3(0, 0, 0));
    h.runFor(0.45);  // the old move does not drag it down again
    EXPECT_EQ(h.find("Trap/Rock")->position(), vec3(0, 0, 0));
    h.runFor(0.05 + 1.25);  // delay over, then a full drop
    EXPECT_NEAR(rockY(h), -4, kTol);
}

// Rocks at different distances from their markers: 2 units above, 4 below.
const char* kDouble = R"({ "entities": [
  { "name": "Trap", "components": [
      { "type": "zDoubleRockFall", "Top": "Trap/Top", "Bot": "Trap/Bot",
        "TopTarget": "Trap/TopT", "BotTarget": "Trap/BotT", "speed": 0.5, "Wait": 0.25 } ],
    "children": [ { "name": "Top", "position": [0, 3] }, { "name": "Bot", "position": [0, -5] },
                  { "name": "TopT", "position": [0, 1] }, { "name": "BotT", "position": [0, -1] } ] } ] })";

TEST(DoubleRockFall, BothRocksLeaveAndArriveInTheSameFrames) {
    Harness h;
    ASSERT_TRUE(h.loadText(kDouble));
    EXPECT_FALSE(h.find("Trap/TopT")->activeSelf());
    EXPECT_FALSE(h.find("Trap/BotT")->activeSelf());
    auto* top = h.find("Trap/Top");
    auto* bot = h.find("Trap/Bot");
    int topLeft = -1, botLeft = -1, topIn = -1, botIn = -1;
    for (int f = 1; f <= 60; ++f) {
        h.run(1);
        if (topLeft < 0 && top->position().y < 3) topLeft = f;
        if (botLeft < 0 && bot->position().y > -5) botLeft = f;
        if (topIn < 0 && glm::distance(top->position(), vec3(0, 1, 0)) < 1e-4f) topIn = f;
        if (botIn < 0 && glm::distance(bot->position(), vec3(0, -1, 0)) < 1e-4f) botIn = f;
    }
    EXPECT_EQ(topLeft, 1);  // no start delay
    EXPECT_EQ(botLeft, 1);
    EXPECT_EQ(topIn, 30);  // speed 0.5 s at 60 frames a second
    EXPECT_EQ(botIn, 30);
    // Back at rest half-way through the top pause: 2 x 0.5 + 0.25 + 0.125 s.
    h.runFor(1.375 - 1.0);
    EXPECT_NEAR(top->position().y, 3, kTol);
    EXPECT_NEAR(bot->position().y, -5, kTol);
}

TEST(DoubleRockFall, ReEnableSnapsBothBackAndClosesAtOnce) {
    Harness h;
    ASSERT_TRUE(h.loadText(kDouble));
    h.runFor(0.25);
    h.find("Trap")->setActive(false);
    h.find("Trap")->setActive(true);
    EXPECT_EQ(h.find("Trap/Top")->position(), vec3(0, 3, 0));
    EXPECT_EQ(h.find("Trap/Bot")->position(), vec3(0, -5, 0));
    h.runFor(0.5);
    EXPECT_NEAR(h.find("Trap/Top")->position().y, 1, kTol);
    EXPECT_NEAR(h.find("Trap/Bot")->position().y, -1, kTol);
}

// A block moving from (0, 0) to (0, -3) with a saw 1 unit under it whose
// scene offset is overwritten.
const char* kRockSaw = R"({ "entities": [
  { "name": "Trap", "components": [
      { "type": "zRockFallSaw", "Rock": "Trap/Block", "Target": "Trap/Target", "StartPos": [9, 9],
        "delay": 0.3, "speed": 1, "Wait": 0.5 } ],
    "children": [ { "name": "Block" }, { "name": "Target", "position": [0, -3] },
                  { "name": "Saw", "position": [0.5, -1],
                    "components": [ { "type": "zSawFollowRock", "target": "Trap/Block", "offSet": [7, 7] } ] } ] } ] })";

TEST(RockFallSaw, CycleAfterDelayAndNoRestartOnReEnable) {
    Harness h;
    ASSERT_TRUE(h.loadText(kRockSaw));
    h.run(1);
    EXPECT_FALSE(h.find("Trap/Target")->activeSelf());
    EXPECT_EQ(h.get("Trap", "zRockFallSaw.StartPos"), vl::json::array({0, 0, 0}));
    auto* block = h.find("Trap/Block");
    struct Probe {
        double at;
        float y;
    } probes[] = {{0.29, 0}, {1.55, -3}, {3.05, 0}, {4.55, -3}, {6.05, 0}};
    double now = h.engine.time.time();
    for (const auto& p : probes) {
        h.runFor(p.at - now);
        now = p.at;
        EXPECT_NEAR(block->position().y, p.y, kTol) << "at " << p.at << " s";
    }
    // Stopped during the top pause: enabling again does not start it over.
    h.find("Trap")->setActive(false);
    h.run(2);
    h.find("Trap")->setActive(true);
    h.runFor(4);
    EXPECT_EQ(block->position(), vec3(0, 0, 0));
}

TEST(SawFollowRock, KeepsItsStartingOffsetInEveryFrame) {
    Harness h;
    ASSERT_TRUE(h.loadText(kRockSaw));
    h.run(1);
    const vec3 off(0.5f, -1, 0);
    EXPECT_EQ(h.get("Trap/Saw", "zSawFollowRock.offSet"), vl::json::array({0.5, -1, 0}));
    auto* block = h.find("Trap/Block");
    auto* saw = h.find("Trap/Saw");
    float moved = 0;
    for (int f = 0; f < 200; ++f) {
        const float before = block->position().y;
        h.run(1);
        moved = std::max(moved, std::abs(block->position().y - before));
        const vec3 d = saw->position() - block->position();
        ASSERT_NEAR(d.x, off.x, 1e-5f) << "frame " << f;
        ASSERT_NEAR(d.y, off.y, 1e-5f) << "frame " << f;
    }
    EXPECT_GT(moved, 0.05f);  // the block did move fast in some frames
}

}  // namespace
