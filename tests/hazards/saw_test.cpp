// Saws: path laps (straight and circle, two and three points, TypeMove
// values), the path taken from active descendants only, a re-enable that
// starts one lap afresh, and the machine's catch-up turn.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hazards/zSawMachine.hpp"
#include "hazards/zSawMove.hpp"
#include "support/harness.hpp"

using vl::vec3;
using vltest::Harness;

namespace {

constexpr float kSawTol = 0.01f;

// A saw on a path of `n` points at x = 0, 2, 4, ... (y = 10 x index, so no
// two points share a coordinate).
std::string sawScene(int typeMove, int n, float speed = 0.5f) {
    std::string pts;
    for (int i = 0; i < n; ++i) {
        if (i) pts += ",";
        pts += R"({ "name": "P)" + std::to_string(i) + R"(", "position": [)" +
               std::to_string(2 * i) + ", " + std::to_string(10 * i) + "] }";
    }
    return R"({ "entities": [
      { "name": "Rig", "components": [ { "type": "zSawMove", "Saw": "Blade", "parent": "Path",
          "TypeMove": )" +
           std::to_string(typeMove) + R"(, "speed": )" + std::to_string(speed) + R"( } ] },
      { "name": "Blade", "position": [50, 50] },
      { "name": "Path", "children": [ )" +
           pts + R"( ] } ] })";
}

vec3 point(int i) { return vec3(2 * i, 10 * i, 0); }

struct LapCase {
    const char* name;
    int typeMove;
    int points;
    std::vector<int> route;  // the points reached at the end of each leg, from p0
};

class SawLaps : public ::testing::TestWithParam<LapCase> {};

TEST_P(SawLaps, BladeReachesEachPointAtTheEndOfItsLegForTwoLaps) {
    const LapCase& c = GetParam();
    Harness h;
    ASSERT_TRUE(h.loadText(sawScene(c.typeMove, c.points)));
    auto* blade = h.find("Blade");
    EXPECT_EQ(blade->position(), point(0));  // put on p0 at once
    std::vector<int> route = c.route;
    route.insert(route.end(), c.route.begin(), c.route.end());  // the second lap repeats the first
    for (std::size_t leg = 0; leg < route.size(); ++leg) {
        h.run(30);  // one leg: 0.5 s
        EXPECT_NEAR(glm::distance(blade->position(), point(route[leg])), 0, kSawTol)
            << c.name << ": leg " << leg + 1 << " should end on p" << route[leg];
    }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, SawLaps,
    ::testing::Values(LapCase{"Straight2", 0, 2, {1, 0}}, LapCase{"Straight3", 0, 3, {1, 2, 1, 0}},
                      LapCase{"Circle2", 1, 2, {1, 0}}, LapCase{"Circle3", 1, 3, {1, 2, 0}},
                      LapCase{"TypeMove2IsStraight", 2, 3, {1, 2, 1, 0}},
                      LapCase{"TypeMoveMinus1IsStraight", -1, 3, {1, 2, 1, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SawMove, PathIsTheActiveDescendantsInHierarchyOrder) {
    Harness h;
    ASSERT_TRUE(h.loadText(R"({ "entities": [
      { "name": "Rig", "components": [ { "type": "zSawMove", "Saw": "Blade", "parent": "Path" } ] },
      { "name": "Blade" },
      { "name": "Path", "children": [
          { "name": "A", "position": [1, 0], "children": [ { "name": "A1", "position": [2, 0] } ] },
          { "name": "Off", "active": false, "position": [9, 9],
            "children": [ { "name": "Inner", "position": [8, 8] } ] },
          { "name": "B", "position": [3, 0] } ] } ] })"));
    EXPECT_EQ(h.get("Rig", "zSawMove.childs"), (vl::json{"Path/A", "Path/A/A1", "Path/B"}));
    EXPECT_FALSE(h.find("Path")->activeSelf());
    EXPECT_EQ(h.find("Blade")->position(), vec3(1, 0, 0));
}

TEST(SawMove, ReEnableStartsOneFreshLapFromTheFirstPoint) {
    Harness h;
    ASSERT_TRUE(h.loadText(sawScene(0, 2)));
    auto* blade = h.find("Blade");
    h.run(40);  // part-way back towards p0
    h.find("Rig")->setActive(false);
    h.run(5);
    h.find("Rig")->setActive(true);
    EXPECT_EQ(blade->position(), point(0));
    // Only the new lap drives the blade: p1 and p0 exactly on its own beat.
    for (int leg : {1, 0, 1, 0}) {
        h.run(30);
        EXPECT_NEAR(glm::distance(blade->position(), point(leg)), 0, kSawTol) << "p" << leg;
    }
}

TEST(SawMove, TooFewPointsIsReportedAndDoesNotSpin) {
    Harness h;
    ASSERT_TRUE(h.loadText(sawScene(0, 1)));
    EXPECT_EQ(h.find("Blade")->position(), point(0));
    EXPECT_TRUE(h.logged("zSawMove at \"Rig\": the path needs at least two points, has 1"));
    h.run(10);
    EXPECT_EQ(h.engine.tweens.activeCount(), 0u);
}

struct MachineCase {
    float timeScale;
    float speed;
    float expectedZ;  // after one frame, the target being at 90 degrees
};

class SawMachineTurn : public ::testing::TestWithParam<MachineCase> {};

TEST_P(SawMachineTurn, OneFrameTurnsByTheScaledFraction) {
    const MachineCase& c = GetParam();
    Harness h;
    ASSERT_TRUE(h.loadText(R"({ "entities": [
      { "name": "Target", "rotation": 90 },
      { "name": "Arm", "components": [ { "type": "zSawMachine", "target": "Target", "speed": )" +
                           std::to_string(c.speed) + R"( } ] } ] })"));
    h.engine.time.setTimeScale(c.timeScale);
    h.run(1);
    EXPECT_NEAR(h.find("Arm")->eulerAngles().z, c.expectedZ, 1e-3f);
}

// Halfway by quaternion interpolation is exactly 45 degrees by symmetry.
INSTANTIATE_TEST_SUITE_P(Machine, SawMachineTurn,
                         ::testing::Values(MachineCase{0, 1, 0}, MachineCase{0, 0.5f, 0},
                                           MachineCase{1, 1, 90}, MachineCase{1, 0.5f, 45},
                                           MachineCase{0.5f, 1, 45}, MachineCase{2, 0.8f, 90}));

TEST(SawMachine, TurnPerFrameDoesNotDependOnTheFrameTime) {
    float z[2];
    const double dts[2] = {1.0 / 60, 1.0 / 20};
    for (int i = 0; i < 2; ++i) {
        Harness h;
        ASSERT_TRUE(h.loadText(R"({ "entities": [ { "name": "Target", "rotation": 90 },
          { "name": "Arm", "components": [ { "type": "zSawMachine", "target": "Target", "speed": 0.5 } ] } ] })"));
        h.run(3, dts[i]);
        z[i] = h.find("Arm")->eulerAngles().z;
    }
    EXPECT_NEAR(z[0], z[1], 1e-4f);
    EXPECT_GT(z[0], 45.0f);
}

}  // namespace
