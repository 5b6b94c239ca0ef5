// Level furniture: the rope's layout, rounding and joint chain; the
// fly-light's segments and index wrap; the cloud's per-frame drift; the
// occlusion area's reveal tag; the watching head's angles; the effect that
// plays on while time is frozen.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "hazards/zFlyLight.hpp"
#include "hazards/zLookPlayerArea.hpp"
#include "hazards/zRope.hpp"
#include "platform/particles.hpp"
#include "platform/physics.hpp"
#include "support/harness.hpp"

using vl::vec3;
using vltest::Harness;

namespace {

// std::to_string writes a float with six decimals, so 0.15f goes into the scene text as 0.150000.
std::string num(float v) { return std::to_string(v); }

// Log lines holding `part`.
std::size_t loggedWith(const Harness& h, const std::string& part) {
    // The comparison adds 0 or 1 for each line, so a line holding the text twice still counts
    // once. Tests use this to tell a message logged once from one logged every frame.
    std::size_t n = 0;
    for (const auto& l : h.engine.log.lines()) n += l.text.find(part) != std::string::npos;
    return n;
}

// ---------------------------------------------------------------- rope

// A rope anchored at (1, 5) with its end piece placed at (1 + dx, 5 + dy).
std::string ropeScene(float dx, float dy, float spacing) {
    // The end piece is a child of the anchor, so dx and dy go in as its local position. Its joint
    // is written with no connected body and no length; the tests expect zRope to fill in both.
    return R"({ "entities": [
      { "name": "Rope", "position": [1, 5], "components": [
          { "type": "Rigidbody2D", "bodyType": 2 },
          { "type": "LineRenderer" },
          { "type": "zRope", "prefab_Rope": "prefab_RopeLink", "LastRope": "Rope/End",
            "distanceBetweenDot": )" +
           num(spacing) + R"( } ],
        "children": [
          { "name": "End", "position": [)" +
           num(dx) + ", " + num(dy) + R"(], "components": [
              { "type": "Rigidbody2D", "mass": 0.04 }, { "type": "CircleCollider2D", "radius": 0.05 },
              { "type": "DistanceJoint2D" } ] } ] } ] })";
}

// links counts the pieces the rope has to make, without the end piece from the scene. endBelow is
// how far under the anchor the end must land, (links + 0.5) * spacing: 7 links at 0.15 give 7.5 *
// 0.15 = 1.125.
struct RopeCase {
    const char* name;
    float dx, dy, spacing;
    int links;
    float endBelow;
};

class RopeLayout : public ::testing::TestWithParam<RopeCase> {};

TEST_P(RopeLayout, LinksHangStraightDownAtTheSpacingWithTheEndHalfASpacingBelow) {
    const RopeCase& c = GetParam();
    Harness h;
    ASSERT_TRUE(h.loadText(ropeScene(c.dx, c.dy, c.spacing)));
    // Frozen time runs the first frame's Start and Update but no physics
    // tick: the layout as made, before the joints pull the end piece to
    // its full spacing.
    h.engine.time.setTimeScale(0);
    h.run(1);
    auto* rope = h.find("Rope")->getComponent<zRope>();
    // The size checks are ASSERTs because the loop below indexes pos by the expected link count; a
    // shorter list has to stop the test before that.
    ASSERT_EQ(rope->AmountOfRope, c.links);
    ASSERT_EQ(rope->pos.size(), static_cast<std::size_t>(c.links) + 1);
    // The end piece is the last entry of pos, after the made links, which is why pos holds one
    // more entry than AmountOfRope.
    EXPECT_EQ(rope->pos.back().get(), h.find("Rope/End"));
    const vec3 top(1, 5, 0);
    for (int i = 0; i < c.links; ++i)
        EXPECT_NEAR(glm::distance(rope->pos[static_cast<std::size_t>(i)]->position(),
                                  top - vec3(0, c.spacing * static_cast<float>(i + 1), 0)),
                    0, 2e-3)
            << "link " << i + 1;
    // The end is moved from where the scene put it, even when that was beside or above the anchor.
    // In AboveTheAnchor it starts at (1.6, 5.8), one unit away, and must still land 1.125 under
    // (1, 5).
    EXPECT_NEAR(glm::distance(h.find("Rope/End")->position(), top - vec3(0, c.endBelow, 0)), 0,
                2e-3);
    const auto& line = h.find("Rope")->getComponent<vl::LineRenderer>()->points;
    // The line has one point for the anchor, one for each link and one for the end: 9 points for 7
    // links, and still 2 when there are no links at all.
    ASSERT_EQ(line.size(), static_cast<std::size_t>(c.links) + 2);
    EXPECT_EQ(line[0], top);
    EXPECT_EQ(line.back(), h.find("Rope/End")->position());
}

// The expected counts are the distance from anchor to end divided by the spacing, then rounded: 1
// / 0.15 = 6.67 gives 7, 1.25 / 0.5 = 2.5 gives 2 and 1.75 / 0.5 = 3.5 gives 4. The half cases use
// values that binary floats hold exactly, so they are real ties and not near misses.
INSTANTIATE_TEST_SUITE_P(
    Lengths, RopeLayout,
    ::testing::Values(RopeCase{"OneUnitBelow", 0, -1, 0.15f, 7, 1.125f},
                      RopeCase{"AHairBelow", 0, -0.05f, 0.15f, 0, 0.075f},
                      // The distance counts, not the direction; z is left out.
                      RopeCase{"OneUnitAside", 1, 0, 0.15f, 7, 1.125f},
                      RopeCase{"AboveTheAnchor", 0.6f, 0.8f, 0.15f, 7, 1.125f},
                      // Halves go to the even neighbour.
                      RopeCase{"HalfRoundsDownToTwo", 0, -1.25f, 0.5f, 2, 1.25f},
                      RopeCase{"HalfRoundsUpToFour", 0, -1.75f, 0.5f, 4, 2.25f},
                      RopeCase{"HalfRoundsDownToZero", 0, -0.25f, 0.5f, 0, 0.25f},
                      RopeCase{"JustOverAHalfRoundsUp", 0, -1.3f, 0.5f, 3, 1.75f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Rope, EachPieceIsTiedToThePieceAboveAndTheLineFollowsTheSwing) {
    Harness h;
    ASSERT_TRUE(h.loadText(ropeScene(0, -1, 0.15f)));
    h.run(1);
    auto* rope = h.find("Rope")->getComponent<zRope>();
    // Seven made links plus the end piece.
    ASSERT_EQ(rope->pos.size(), 8u);
    // Walks down the chain: above starts as the anchor's body and becomes each piece's own body
    // once that piece is checked, so a skipped or swapped joint shows up at the piece where it
    // happens.
    vl::Rigidbody2D* above = h.find("Rope")->getComponent<vl::Rigidbody2D>();
    for (const auto& piece : rope->pos) {
        auto* joint = piece->getComponent<vl::DistanceJoint2D>();
        ASSERT_NE(joint, nullptr);
        EXPECT_EQ(joint->connectedBody.get(), above) << piece->path();
        EXPECT_FLOAT_EQ(joint->distance, 0.15f);
        // The pieces are siblings under the anchor, not nested in one another, so only the joints
        // give the chain its order.
        EXPECT_EQ(piece->parent(), h.find("Rope")) << "links belong to the anchor";
        above = piece->getComponent<vl::Rigidbody2D>();
    }
    // previous_Rigid ends on the last body tied into the chain, which must be the end piece.
    EXPECT_EQ(rope->previous_Rigid.get(), h.find("Rope/End")->getComponent<vl::Rigidbody2D>());

    // Kick the end sideways: the rope swings, every joint keeps its length
    // and the line is drawn through the pieces where they are now.
    h.find("Rope/End")->getComponent<vl::Rigidbody2D>()->setVelocity({4, 0});
    h.run(20);
    // The end started at x = 1, so this proves that the rope really swung; without it the length
    // checks below could pass on a rope hanging still.
    EXPECT_GT(h.find("Rope/End")->position().x, 1.2f);
    vec3 prev(1, 5, 0);
    const auto& line = h.find("Rope")->getComponent<vl::LineRenderer>()->points;
    EXPECT_EQ(line[0], prev);
    for (std::size_t k = 0; k < rope->pos.size(); ++k) {
        const vec3 p = rope->pos[k]->position();
        // The solver holds a joint's length only nearly while the rope moves, hence the wide
        // tolerance of 0.02 on 0.15.
        EXPECT_NEAR(glm::distance(vl::vec2(p), vl::vec2(prev)), 0.15f, 0.02f) << "piece " << k;
        // Compared exactly: the line has to be refreshed after the pieces moved in this frame, as
        // points left from the frame before would differ.
        EXPECT_EQ(line[k + 1], p);
        prev = p;
    }
}

TEST(Rope, AnUnbuildableRopeIsReportedAndMakesNoLinks) {
    // FarTooLong asks for 1000 / 0.15, about 6667 links, well over the limit of 1000 named in the
    // message.
    struct Case {
        const char* name;
        float dy, spacing;
        const char* logged;
    };
    const Case cases[] = {
        {"ZeroSpacing", -1, 0, "zRope at \"Rope\": cannot hang"},
        {"NegativeSpacing", -1, -0.15f, "zRope at \"Rope\": cannot hang"},
        {"FarTooLong", -1000, 0.15f, "(at most 1000 links)"},
    };
    for (const Case& c : cases) {
        Harness h;
        ASSERT_TRUE(h.loadText(ropeScene(0, c.dy, c.spacing)));
        // Two frames, so that a report repeated on every update would be counted twice below.
        h.run(2);
        EXPECT_EQ(h.find("Rope")->getComponent<zRope>()->AmountOfRope, 0) << c.name;
        // The one child is the end piece from the scene; any made link would raise the count.
        EXPECT_EQ(h.find("Rope")->children().size(), 1u) << c.name;
        EXPECT_EQ(loggedWith(h, c.logged), 1u) << c.name;
    }
    Harness h;
    // A missing LastRope is refused while the scene loads, unlike the bad lengths above, which
    // load and are reported once the scene runs.
    EXPECT_FALSE(h.loadText(
        R"({ "entities": [ { "name": "Rope", "components": [ { "type": "zRope" } ] } ] })"));
    EXPECT_NE(h.engine.scenes.lastError().find("Rope: zRope.LastRope must be set"),
              std::string::npos)
        << h.engine.scenes.lastError();
}

// ---------------------------------------------------------------- fly-light

// n path points on distinct spots (x = index, y = index squared).
std::string flyScene(int n, float speed) {
    // The points lie on a parabola, where no three are in line, so each segment is a real curve
    // and a wrong index gives a visibly different path. With n = 0 the path gets an empty child
    // list.
    std::string pts;
    for (int i = 0; i < n; ++i) {
        if (i) pts += ",";
        pts += R"({ "name": "P)" + std::to_string(i) + R"(", "position": [)" + std::to_string(i) +
               ", " + std::to_string(i * i) + "] }";
    }
    return R"({ "entities": [
      { "name": "Fly", "components": [ { "type": "zFlyLight", "flylight": "Light", "parent": "Path",
          "speed": )" +
           num(speed) + R"( } ] },
      { "name": "Light" },
      { "name": "Path", "children": [ )" +
           pts + R"( ] } ] })";
}

// Must stay in step with the positions that flyScene writes.
vec3 pathPoint(int i) { return vec3(i, i * i, 0); }

// Quadratic curve from a to c, with b as the control point that pulls it without being touched.
// For points 0, 1, 2 at t = 0.5 it gives (1, 1.5). Nothing clamps t, so a value just above 1 runs
// on past c, which the overshoot check needs.
vec3 bezier(int a, int b, int c, float t) {
    const float u = 1 - t;
    return u * u * pathPoint(a) + 2 * t * u * pathPoint(b) + t * t * pathPoint(c);
}

struct FlyCase {
    const char* name;
    int points;
    float speed;
    // Each entry holds FirstPos, SecondPos and ThirdPos. A segment starts at the last point of the
    // one before, so the first index moves on by 2, modulo the point count: five points give 0, 2,
    // 4, 1, 3 and then 0 again, while four give only 0, 2.
    std::vector<std::array<int, 3>> segments;  // from the first, until it comes round again
};

class FlyLightPath : public ::testing::TestWithParam<FlyCase> {};

TEST_P(FlyLightPath, SegmentsFollowTheIndexRuleAndTheLastFrameOvershoots) {
    const FlyCase& c = GetParam();
    Harness h;
    ASSERT_TRUE(h.loadText(flyScene(c.points, c.speed)));
    // A frame of 1/64 s sums exactly: a segment reaches t = 1 on frame
    // 1 / (speed * dt) and ends on the next, at t just above 1.
    const double dt = 1.0 / 64;
    // 64 frames at speed 1 and 128 at speed 0.5. Both are even, so half of them lands exactly on t
    // = 0.5.
    const int reachOne = static_cast<int>(std::lround(1.0 / (c.speed * dt)));
    auto* fly = h.find("Fly")->getComponent<zFlyLight>();
    vl::Entity* light = h.find("Light");
    for (std::size_t s = 0; s < c.segments.size(); ++s) {
        const auto [a, b, d] = c.segments[s];
        // The extra parentheses keep the macro from splitting its arguments at the commas inside
        // the braces.
        ASSERT_EQ((std::array<int, 3>{fly->FirstPos, fly->SecondPos, fly->ThirdPos}), c.segments[s])
            << "segment " << s;
        h.run(reachOne / 2, dt);
        EXPECT_NEAR(glm::distance(light->position(), bezier(a, b, d, 0.5f)), 0, 1e-3)
            << "segment " << s;
        h.run(reachOne - reachOne / 2, dt);
        EXPECT_EQ(fly->FirstPos, a) << "t = 1 exactly does not end the segment";
        h.run(1, dt);
        // The frame that ends a segment still places the light first, at t = 1 + 1/64 for speed 1.
        const float over = 1 + c.speed * static_cast<float>(dt);
        EXPECT_NEAR(glm::distance(light->position(), bezier(a, b, d, over)), 0, 1e-3)
            << "segment " << s;
        // The time past 1 is dropped, not carried over. Each segment therefore takes reachOne + 1
        // frames, and the frame counts of this loop hold for the next one too.
        EXPECT_EQ(fly->time, 0.0f);
    }
    EXPECT_EQ((std::array<int, 3>{fly->FirstPos, fly->SecondPos, fly->ThirdPos}),
              c.segments.front());
}

INSTANTIATE_TEST_SUITE_P(
    Paths, FlyLightPath,
    ::testing::Values(
        FlyCase{"Three", 3, 1, {{0, 1, 2}, {2, 0, 1}, {1, 2, 0}}},
        FlyCase{"Four", 4, 1, {{0, 1, 2}, {2, 3, 0}}},
        FlyCase{"Five", 5, 1, {{0, 1, 2}, {2, 3, 4}, {4, 0, 1}, {1, 2, 3}, {3, 4, 0}}},
        FlyCase{"ThreeAtHalfSpeed", 3, 0.5f, {{0, 1, 2}, {2, 0, 1}, {1, 2, 0}}},
        FlyCase{
            "FiveAtHalfSpeed", 5, 0.5f, {{0, 1, 2}, {2, 3, 4}, {4, 0, 1}, {1, 2, 3}, {3, 4, 0}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FlyLight, PathIsTheActiveDescendantsAndIsHidden) {
    Harness h;
    ASSERT_TRUE(h.loadText(R"({ "entities": [
      { "name": "Fly", "components": [ { "type": "zFlyLight", "flylight": "Light", "parent": "Path" } ] },
      { "name": "Light" },
      { "name": "Path", "children": [
          { "name": "A", "children": [ { "name": "A1" } ] },
          { "name": "Off", "active": false, "children": [ { "name": "Inner" } ] },
          { "name": "B" } ] } ] })"));
    // Checked before any frame has run, so the list must be filled during loading. Order is depth
    // first with a parent before its children; Path itself is not a point, and Inner is left out
    // because its parent is inactive.
    EXPECT_EQ(h.get("Fly", "zFlyLight.childs"), (vl::json{"Path/A", "Path/A/A1", "Path/B"}));
    EXPECT_FALSE(h.find("Path")->activeSelf());
}

TEST(FlyLight, APathTooShortIsReportedOnceAndLeavesTheLight) {
    // An empty path, and one that is a single point short of the minimum of three.
    for (int n : {0, 2}) {
        Harness h;
        ASSERT_TRUE(h.loadText(flyScene(n, 1)));
        // A spot on none of the path's points, so any placing of the light would show. The 200
        // frames that follow also prove that the report is not repeated.
        h.find("Light")->setPosition(vec3(7, 7, 0));
        h.run(200);
        EXPECT_EQ(h.find("Light")->position(), vec3(7, 7, 0)) << n;
        EXPECT_EQ(loggedWith(h, "needs flylight and a path of at least 3 points (has " +
                                    std::to_string(n) + ")"),
                  1u)
            << n;
    }
}

// ---------------------------------------------------------------- cloud

struct CloudCase {
    const char* name;
    int fps;
    float rotation, timeScale;
    vec3 perSecond;
};

TEST(Cloud, DriftsAFixedStepPerFrameAlongItsOwnAxis) {
    // The step is 0.1 units per frame along the cloud's own left, whatever the frame length or
    // time scale: 30 frames give 3 units, 60 give 6, and frozen time changes nothing. Turned by 90
    // degrees, left becomes down, hence (0, -3).
    const CloudCase cases[] = {
        {"At30Fps", 30, 0, 1, vec3(-3, 0, 0)},   {"At60Fps", 60, 0, 1, vec3(-6, 0, 0)},
        {"Frozen", 60, 0, 0, vec3(-6, 0, 0)},    {"TurnedRound", 60, 180, 1, vec3(6, 0, 0)},
        {"TurnedUp", 30, 90, 1, vec3(0, -3, 0)},
    };
    for (const CloudCase& c : cases) {
        Harness h;
        ASSERT_TRUE(
            h.loadText(R"({ "entities": [ { "name": "Cloud", "position": [2, 3], "rotation": )" +
                       num(c.rotation) + R"(, "components": [ { "type": "zCloud" } ] } ] })"));
        h.engine.time.setTimeScale(c.timeScale);
        h.run(c.fps, 1.0 / c.fps);
        EXPECT_NEAR(glm::distance(h.find("Cloud")->position(), vec3(2, 3, 0) + c.perSecond), 0,
                    1e-3)
            << c.name;
    }
}

// ---------------------------------------------------------------- occlusion

TEST(Occlusion, ContentShowsOnlyWhileARevealingZoneOverlaps) {
    Harness h;
    // The area reacts to the tag spelt exactly as on View. Misspelt carries a tag that differs by
    // its letters only, and like the soul it must have no effect. All three start about 20 units
    // away, clear of the area.
    ASSERT_TRUE(h.loadText(R"({ "entities": [
      { "name": "Area", "components": [ { "type": "BoxCollider2D", "isTrigger": true, "size": [2, 2] },
                                        { "type": "zOcclusion2D", "content": "Area/Content" } ],
        "children": [ { "name": "Content" } ] },
      { "name": "View", "tag": "Ocllusion2D", "position": [20, 0],
        "components": [ { "type": "BoxCollider2D", "isTrigger": true, "size": [1, 1] } ] },
      { "name": "Soul", "tag": "Player", "position": [-20, 0],
        "components": [ { "type": "Rigidbody2D", "gravityScale": 0 }, { "type": "CircleCollider2D", "radius": 0.3 } ] },
      { "name": "Misspelt", "tag": "Occlusion2D", "position": [0, 20],
        "components": [ { "type": "BoxCollider2D", "isTrigger": true, "size": [1, 1] } ] } ] })"));
    vl::Entity* content = h.find("Area/Content");
    h.run(1);
    EXPECT_FALSE(content->activeSelf()) << "hidden before the first frame";

    auto moveTo = [&](const char* path, vec3 p) {
        h.find(path)->setPosition(p);
        // Gives the physics time to notice the new overlap, or its end, before the caller looks at
        // the content.
        h.run(2);
    };
    moveTo("Soul", vec3(0, 0, 0));
    moveTo("Misspelt", vec3(0.5f, 0, 0));
    EXPECT_FALSE(content->activeSelf()) << "other tags change nothing";
    // View is 1 wide, so at x = 0.8 it covers 0.3 to 1.3 and overlaps the area, which ends at x =
    // 1.
    moveTo("View", vec3(0.8f, 0, 0));
    EXPECT_TRUE(content->activeSelf());
    // View stays in place while the other two leave, so content hidden here would mean that their
    // exits were wrongly taken for its own.
    moveTo("Soul", vec3(-20, 0, 0));
    moveTo("Misspelt", vec3(0, 20, 0));
    EXPECT_TRUE(content->activeSelf()) << "other tags leaving change nothing";
    moveTo("View", vec3(20, 0, 0));
    EXPECT_FALSE(content->activeSelf());
}

TEST(Occlusion, AZoneOverlappingFromTheStartShowsTheContentOnTheFirstFrame) {
    Harness h;
    ASSERT_TRUE(h.loadText(R"({ "entities": [
      { "name": "Area", "components": [ { "type": "BoxCollider2D", "isTrigger": true, "size": [2, 2] },
                                        { "type": "zOcclusion2D", "content": "Area/Content" } ],
        "children": [ { "name": "Content" } ] },
      { "name": "View", "tag": "Ocllusion2D",
        "components": [ { "type": "BoxCollider2D", "isTrigger": true, "size": [9, 16] } ] } ] })"));
    // A single frame has to be enough: the overlap exists from loading, with no movement to set it
    // off, and must win over the initial hiding.
    h.run(1);
    EXPECT_TRUE(h.find("Area/Content")->activeSelf());
}

// ---------------------------------------------------------------- watching head

float zDegrees(const vl::Entity& e) {
    // Brings the angle into -179.5 to 180.5, so 270 becomes -90. The limits sit half a degree off
    // 180 so that rounding noise around a half turn cannot flip the result between 180 and -180.
    float z = e.eulerAngles().z;
    while (z > 180.5f) z -= 360;
    while (z < -179.5f) z += 360;
    return z;
}

std::string headScene(float modify) {
    // The head's starting rotation of 33 matches none of the angles the tests expect after a turn,
    // so it shows whether the head was touched. Player and Rock wait 30 units out, far beyond the
    // zone's radius of 4.
    return R"({ "entities": [
      { "name": "Area", "position": [0, 0], "components": [
          { "type": "CircleCollider2D", "isTrigger": true, "radius": 4 },
          { "type": "zLookPlayerArea", "Head": "Area/Head", "ModifyRotatationX": )" +
           num(modify) + R"( } ],
        "children": [ { "name": "Head", "position": [1, 1], "rotation": 33 } ] },
      { "name": "Player", "tag": "Player", "position": [30, 0], "components": [
          { "type": "Rigidbody2D", "gravityScale": 0, "fixedRotation": true },
          { "type": "CircleCollider2D", "radius": 0.3 }, { "type": "zPlayer" } ] },
      { "name": "Rock", "tag": "Enemy", "position": [-30, 0], "components": [
          { "type": "Rigidbody2D", "gravityScale": 0 }, { "type": "CircleCollider2D", "radius": 0.3 } ] } ] })";
}

TEST(LookPlayerArea, TurnsTheHeadToTheSoulWhileItIsInTheZone) {
    struct Case {
        vec3 soulFromHead;
        float modify, degrees;
    };
    // The expected angle is the direction from head to soul plus modify: a soul at (2, 2) lies at
    // 45 degrees, and 45 - 90 = -45; one at (-2, 0) lies at 180, which gives 90.
    const Case cases[] = {
        {vec3(2, 0, 0), -90, -90}, {vec3(0, 2, 0), -90, 0}, {vec3(-2, 0, 0), -90, 90},
        {vec3(2, 2, 0), -90, -45}, {vec3(0, 2, 0), 0, 90},  {vec3(1, -1, 0), 0, -45},
    };
    for (const Case& c : cases) {
        Harness h;
        ASSERT_TRUE(h.loadText(headScene(c.modify)));
        // Offsets count from the head at (1, 1), not from the zone's centre. The farthest, (2, 2),
        // puts the soul 4.24 from the centre, and it touches the zone only thanks to its own
        // radius of 0.3; a larger offset would miss it.
        h.find("Player")->setPosition(vec3(1, 1, 0) + c.soulFromHead);
        h.run(3);
        EXPECT_NEAR(zDegrees(*h.find("Area/Head")), c.degrees, 0.01f)
            << "soul at " << c.soulFromHead.x << "," << c.soulFromHead.y << " modify " << c.modify;
    }
}

TEST(LookPlayerArea, OnlyTheSoulTurnsItAndTheHeadKeepsItsLastRotation) {
    Harness h;
    ASSERT_TRUE(h.loadText(headScene(-90)));
    // To the right of the head and 3.16 from the zone's centre, so inside it; a head that followed
    // the rock would turn to -90.
    h.find("Rock")->setPosition(vec3(3, 1, 0));
    h.run(3);
    EXPECT_NEAR(zDegrees(*h.find("Area/Head")), 33, 0.01f) << "something else in the zone";

    h.find("Player")->setPosition(vec3(-1, 1, 0));  // left of the head
    h.run(3);
    EXPECT_NEAR(zDegrees(*h.find("Area/Head")), 90, 0.01f);
    // Leaving to the opposite side matters: a head still following the soul would swing from 90 to
    // -90.
    h.find("Player")->setPosition(vec3(30, 1, 0));  // gone, to the right
    h.run(3);
    // Confirms that the exit was noticed, so the unchanged angle below comes from the soul being
    // gone and not from a missed event.
    EXPECT_FALSE(h.find("Area")->getComponent<zLookPlayerArea>()->playerInside());
    EXPECT_NEAR(zDegrees(*h.find("Area/Head")), 90, 0.01f);
}

// ---------------------------------------------------------------- unscaled effects

TEST(UnScaleTimeParticles, PlaysAtNormalSpeedOnlyWhileTimeIsFrozen) {
    struct Case {
        float timeScale;
        float age;  // of the oldest particle after one real second
    };
    // 0: the component plays it; 0.01 and up: the effect runs by itself in
    // scaled time (and the component adds nothing).
    const Case cases[] = {{0, 1}, {0.01f, 0.01f}, {0.5f, 0.5f}, {1, 1}};
    for (const Case& c : cases) {
        Harness h;
        // A burst of one, no further rate and a lifetime of 10 s leave exactly one particle to
        // measure. Child has no component of its own, so in frozen time only the one on Fx can
        // make it age.
        ASSERT_TRUE(h.loadText(R"({ "entities": [
          { "name": "Fx", "components": [
              { "type": "ParticleSystem", "burst": 1, "rate": 0, "lifetime": 10, "speed": 1, "spread": 0 },
              { "type": "zUnScaleTimeParticleSystem" } ],
            "children": [
              { "name": "Child", "components": [
                  { "type": "ParticleSystem", "burst": 1, "rate": 0, "lifetime": 10, "speed": 0 } ] } ] } ] })"));
        h.engine.time.setTimeScale(c.timeScale);
        // Sixty frames make one real second. If the component also played the effect while time
        // runs, the age at scale 0.5 would come out near 1.5.
        h.run(60);
        for (const char* path : {"Fx", "Fx/Child"}) {
            const auto& ps = h.find(path)->getComponent<vl::ParticleSystem>()->particles();
            ASSERT_EQ(ps.size(), 1u) << path << " at " << c.timeScale;
            // The tolerance is slightly more than one frame, 1/60 = 0.017 s, so a particle born
            // one frame earlier or later still passes.
            EXPECT_NEAR(ps[0].age, c.age, 0.02f) << path << " at " << c.timeScale;
        }
        // With speed 1 and no spread the particle rises one unit per second of its own time, so
        // its height equals its age. This shows that it is moved as well as aged.
        EXPECT_NEAR(h.find("Fx")->getComponent<vl::ParticleSystem>()->particles()[0].pos.y, c.age,
                    0.02f);
    }
}

}  // namespace
