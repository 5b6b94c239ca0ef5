// The shooters and their shots: which way each fires, a shot's life (and
// its standstill at time scale 0), the firing rhythm from the repeating
// call through the animation's event, and a head that strikes with a shot
// through the shared bite (aim, jaws, eye, the shot's flight).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "bosses/zBossWolfFire.hpp"
#include "hazards/zHypnosicBullet.hpp"
#include "hazards/zHypnosicFlower.hpp"
#include "hazards/zWolfFire.hpp"
#include "level/zPlayer.hpp"
#include "platform/engine.hpp"
#include "platform/particles.hpp"
#include "platform/physics.hpp"
#include "platform/render.hpp"
#include "support/harness.hpp"

using vl::vec3;
using vltest::Harness;

namespace {
using vltest::kFrame;
using vltest::near;

// Shots alive now, oldest first.
std::vector<zHypnosicBullet*> shots(Harness& h) {
    // Order matters to the callers: the direction test takes back() as the shot it has just fired,
    // and the fire head test takes front() as the single one.
    return h.engine.findComponents<zHypnosicBullet>();
}

// ---- Firing directions ----

struct AimCase {
    const char* name;
    const char* prefab;
    // Component and method joined by a dot, as Harness::call takes it; calling Shot directly skips
    // the wait for the animation's event.
    const char* op;
    float rotation;
    float scaleX;
    vec3 direction;
};

class ShooterDirection : public ::testing::TestWithParam<AimCase> {};

// Fires once by hand and checks the new shot's direction, start and rotation, then lets it fly to
// see that its real movement agrees with the direction field.
TEST_P(ShooterDirection, ShotLeavesFromTheShooterUnrotatedAlongItsFacingAtUnitLength) {
    const AimCase& c = GetParam();
    Harness h;
    ASSERT_TRUE(h.loadText(std::string(R"({ "entities": [ { "template": ")") + c.prefab +
                           R"(", "name": "Shooter", "position": [2, 3], "rotation": )" +
                           std::to_string(c.rotation) + R"(, "scale": [)" +
                           std::to_string(c.scaleX) + R"(, 2] } ] })"));
    h.run(1);
    // Counted before the call, because the shooter also runs its own firing rhythm from its first
    // frame; the test asks for exactly one more shot, not for one in total.
    const std::size_t before = shots(h).size();
    h.call("Shooter", c.op);
    auto all = shots(h);
    ASSERT_EQ(all.size(), before + 1);
    zHypnosicBullet* shot = all.back();
    EXPECT_TRUE(near(shot->direction, c.direction))
        << shot->direction.x << ", " << shot->direction.y;
    EXPECT_TRUE(near(shot->entity().position(), vec3(2, 3, 0)));
    // The shot keeps a zero angle even in the rows where the shooter is turned by 90 or 180
    // degrees; only its direction carries the turn.
    EXPECT_NEAR(shot->entity().eulerAngles().z, 0, 1e-3f);
    // It flies that way at its speed, whatever the shooter's scale.
    const vec3 from = shot->entity().position();
    h.runFor(0.5);
    const vec3 travelled = shot->entity().position() - from;
    // Ten units a second for 0.5 s gives 5 units. The tolerance is one frame of travel, 10/60 or
    // about 0.167, plus rounding, since the shot may move one frame more or less within the
    // window.
    EXPECT_NEAR(glm::length(travelled), 5.0f, 10.0f / 60.0f + 1e-3f);
    // For unit vectors a dot product above 0.9999 means the flight is within about 0.8 degrees of
    // the expected direction.
    EXPECT_GT(glm::dot(glm::normalize(travelled), c.direction), 0.9999f);
}

// The flower fires along its own up, the wolf along its own left, and the shooter's rotation then
// turns that. A negative scaleX flips the wolf's left to right before the turn: at 90 degrees the
// plain wolf's (-1, 0) becomes (0, -1), the mirrored wolf's (1, 0) becomes (0, 1). The size of the
// scale must not leak into the direction, hence the rows with -2 and 3.
INSTANTIATE_TEST_SUITE_P(
    Shooters, ShooterDirection,
    ::testing::Values(
        AimCase{"FlowerUp", "prefab_HypnosicFlower", "zHypnosicFlower.Shot", 0, 1, {0, 1, 0}},
        AimCase{"FlowerTurned90FiresLeft",
                "prefab_HypnosicFlower",
                "zHypnosicFlower.Shot",
                90,
                1,
                {-1, 0, 0}},
        AimCase{"FlowerUpsideDown",
                "prefab_HypnosicFlower",
                "zHypnosicFlower.Shot",
                180,
                1,
                {0, -1, 0}},
        AimCase{"WolfFiresLeft", "prefab_WolfFire", "zWolfFire.Shot", 0, 1, {-1, 0, 0}},
        AimCase{"WolfScaledMinus2FiresRightAtUnitSpeed",
                "prefab_WolfFire",
                "zWolfFire.Shot",
                0,
                -2,
                {1, 0, 0}},
        AimCase{"WolfScaled3StillUnit", "prefab_WolfFire", "zWolfFire.Shot", 0, 3, {-1, 0, 0}},
        AimCase{"WolfTurned90FiresDown", "prefab_WolfFire", "zWolfFire.Shot", 90, 1, {0, -1, 0}},
        AimCase{
            "MirroredWolfTurned90FiresUp", "prefab_WolfFire", "zWolfFire.Shot", 90, -1, {0, 1, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- A shot's life ----

struct Shot : ::testing::Test {
    Harness h;
    vl::Entity* shot = nullptr;
    void SetUp() override {
        // The one entity has no components, so nothing in the scene can stop the shot or be hit by
        // it.
        ASSERT_TRUE(h.loadText(R"({ "entities": [ { "name": "Ground" } ] })"));
        h.run(1);
        shot = h.engine.instantiate(vl::TemplateRef{"prefab_HypnosicBullet"}, vec3(0, 0, 0),
                                    vl::quat(1, 0, 0, 0));
        // A fatal failure in SetUp makes gtest skip the test body, so the tests can use the
        // pointer without checking it again.
        ASSERT_NE(shot, nullptr);
        // Set before the shot's first frame, so it flies along +x from the start and position().x
        // can stand for the distance covered.
        shot->getComponent<zHypnosicBullet>()->direction = vec3(1, 0, 0);
    }
    // Asks the engine instead of the stored pointer, which must not be used once the shot has been
    // removed. For the same reason trail() and deadly() may be called only while the shot exists.
    bool alive() { return h.engine.findComponent<zHypnosicBullet>() != nullptr; }
    vl::ParticleSystem* trail() { return shot->getComponentInChildren<vl::ParticleSystem>(); }
    bool deadly() { return shot->getComponent<vl::CircleCollider2D>()->enabled(); }
};

TEST_F(Shot, DeadlyForOneSecondThenAFadingTrailThenGoneAfterTwentyUnits) {
    // The shot's sequence starts with its first frame; its times count from there.
    h.run(1);
    const double born = h.engine.time.time();
    // Steps whole frames until the clock reaches t seconds after born. The 1e-9 absorbs rounding
    // in the summed frame times, which could otherwise cost an extra frame. The clock only moves
    // forward, so the calls must come in rising order of t.
    auto until = [&](double t) {
        while (h.engine.time.time() + 1e-9 < born + t) h.run(1);
    };
    // Checking one frame before the boundary and again on it pins the change to a single frame;
    // the removal at 2 s is checked in the same way.
    until(1 - kFrame);
    EXPECT_TRUE(deadly());
    EXPECT_TRUE(trail()->isEmitting());
    EXPECT_TRUE(shot->getComponent<vl::SpriteRenderer>()->enabled());
    until(1);
    EXPECT_FALSE(deadly());
    EXPECT_FALSE(trail()->isEmitting());
    EXPECT_FALSE(shot->getComponent<vl::SpriteRenderer>()->enabled())
        << "its glowing core goes out with it";
    // Taken just after emission stops: a count above 5 shows that stopping the trail did not clear
    // the particles already out.
    const std::size_t left = trail()->particleCount();
    EXPECT_GT(left, 5u) << "the particles already out live on";
    const float harmlessAt = shot->position().x;
    // One second at ten units a second; 0.2 allows slightly more than one frame of travel, 0.167.
    EXPECT_NEAR(harmlessAt, 10, 0.2f);
    until(1.2);
    EXPECT_GT(trail()->particleCount(), 0u);
    // Another 0.2 s should add about 2 units, so 1.9 leaves room for rounding but not for a shot
    // that stops when it turns harmless.
    EXPECT_GT(shot->position().x, harmlessAt + 1.9f) << "it flies on while it fades";
    until(1.6);
    EXPECT_EQ(trail()->particleCount(), 0u) << "faded out before the shot is removed";
    until(2 - kFrame);
    // Fatal on purpose, because the next line reads the position through the raw pointer.
    ASSERT_TRUE(alive());
    EXPECT_NEAR(shot->position().x, 20, 0.2f);
    until(2);
    EXPECT_FALSE(alive());
}

TEST_F(Shot, AtTimeScaleZeroItHangsAndNeverExpiresThenCarriesOn) {
    h.run(1);
    h.engine.time.setTimeScale(0);
    const vec3 at = shot->position();
    h.run(600);  // ten seconds of real time
    ASSERT_TRUE(alive());
    EXPECT_TRUE(near(shot->position(), at));
    // Ten seconds is far beyond the one second after which the collider goes off, so this shows
    // that the shot's whole sequence waits, not just its flight and removal.
    EXPECT_TRUE(deadly());
    h.engine.time.setTimeScale(1);
    // Slightly more than the full two-second life: the frozen time has used none of it up, and the
    // shot still expires once time runs again.
    h.runFor(2.1, kFrame);
    EXPECT_FALSE(alive());
}

TEST_F(Shot, KillsTheSoulWhileDeadlyAndPassesThroughItOnceHarmless) {
    // The shot covers ten units before it turns harmless at 1 s. A soul at 5 is reached at about
    // 0.5 s and dies; one at 15 is reached at about 1.5 s and must survive. Each distance gets a
    // harness of its own, so the first death cannot affect the second run.
    for (float at : {5.0f, 15.0f}) {
        Harness g;
        ASSERT_TRUE(g.loadText(R"({ "entities": [
  { "template": "prefab_HUD", "name": "HUD" },
  { "name": "Player", "tag": "Player", "position": [)" +
                               std::to_string(at) + R"(, 0],
    "components": [
      { "type": "Rigidbody2D", "gravityScale": 0, "fixedRotation": true },
      { "type": "CircleCollider2D", "radius": 0.3 },
      { "type": "zPlayer", "NormalPlayer": "Player/Body", "checkPoint": "Player" } ],
    "children": [ { "name": "Body" } ] } ] })"));
        g.run(1);
        vl::Entity* s = g.engine.instantiate(vl::TemplateRef{"prefab_HypnosicBullet"},
                                             vec3(0, 0, 0), vl::quat(1, 0, 0, 0));
        s->getComponent<zHypnosicBullet>()->direction = vec3(1, 0, 0);
        // Outlasts the shot's two seconds, so it has passed both distances by the time isDead is
        // read.
        g.runFor(2.2);
        const zPlayer* soul = g.find("Player")->getComponent<zPlayer>();
        EXPECT_EQ(soul->isDead, at < 10) << "soul " << at << " units down the shot's path";
    }
}

// ---- Firing rhythm ----

struct RhythmCase {
    const char* name;
    const char* prefab;
    const char* period;  // the field to change after the first frame
    double first;        // seconds from the first frame to the first shot
};

class ShooterRhythm : public ::testing::TestWithParam<RhythmCase> {};

// Runs the shooter untouched for seven seconds, notes the time at which each new shot appears, and
// compares the times with a fixed two-second beat.
TEST_P(ShooterRhythm, ShotsComeFromTheAnimationEventEveryPeriodReadOnce) {
    const RhythmCase& c = GetParam();
    Harness h;
    ASSERT_TRUE(h.loadText(std::string(R"({ "entities": [ { "template": ")") + c.prefab +
                           R"(", "name": "Shooter" } ] })"));
    h.run(1);
    const double start = h.engine.time.time();   // the frame of the first repeating call
    h.set("Shooter", c.period, 0.25);            // too late: the period was read
    // Weak references rather than raw pointers: shots die during the run, and a new one could be
    // given a dead one's address and be mistaken for a shot already seen.
    std::vector<vl::Ref<zHypnosicBullet>> seen;  // a dead one matches nothing
    std::vector<double> fired;
    // Seven seconds hold exactly four shots of either shooter: the flower's at 0.33, 2.33, 4.33
    // and 6.33, the wolf's at 0.8, 2.8, 4.8 and 6.8. Had the 0.25 been picked up, the count would
    // differ.
    while (h.engine.time.time() < start + 7) {
        h.run(1);
        // Polled after every frame, so a shot's time is known only to the frame; that is why the
        // comparison below allows one and a half frames.
        for (zHypnosicBullet* b : shots(h))
            if (std::none_of(seen.begin(), seen.end(), [b](const auto& r) { return r == b; })) {
                seen.emplace_back(b);
                fired.push_back(h.engine.time.time() - start);
            }
    }
    ASSERT_EQ(fired.size(), 4u);
    for (std::size_t i = 0; i < fired.size(); ++i)
        EXPECT_NEAR(fired[i], c.first + 2.0 * i, 1.5 * kFrame) << "shot " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Shooters, ShooterRhythm,
    // The flower's first call is at once, the wolf's after its 0.5 s delay;
    // the animation's event comes 0.33 s (flower) and 0.3 s (wolf) into the attack.
    ::testing::Values(RhythmCase{"Flower", "prefab_HypnosicFlower",
                                 "zHypnosicFlower.delayTimeBetweenAttack", 0.33},
                      RhythmCase{"Wolf", "prefab_WolfFire", "zWolfFire.delayTimeBetweenAttack",
                                 0.8}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The fire head: a head that strikes with a shot, through the shared bite ----

std::string fireHeadScene(float scaleX) {
    // The zone is 12 by 12 around (1, 0), so it spans x -5 to 7 and y -6 to 6. The soul starts at
    // x 30, well outside, and each test moves it in when ready. A scaleX of -1 mirrors the head
    // along with its zone.
    return R"({ "entities": [
  { "template": "prefab_HUD", "name": "HUD" },
  { "name": "Player", "tag": "Player", "position": [30, 0],
    "components": [
      { "type": "Rigidbody2D", "gravityScale": 0, "fixedRotation": true },
      { "type": "CircleCollider2D", "radius": 0.3 },
      { "type": "zPlayer", "NormalPlayer": "Player/Body", "checkPoint": "Player" } ],
    "children": [ { "name": "Body" } ] },
  { "name": "Fire", "position": [1, 0], "scale": [)" +
           std::to_string(scaleX) + R"(, 1],
    "components": [
      { "type": "BoxCollider2D", "isTrigger": true, "size": [12, 12] },
      { "type": "zBossWolfFire", "_bullet": "prefab_WolfFireBullet", "Head": "Fire/Head", "Eye": "Fire/Head/Eye",
        "JawUp": "Fire/Head/JawUp", "JawDown": "Fire/Head/JawDown" } ],
    "children": [ { "name": "Head", "position": [-1, 0],
      "children": [ { "name": "Eye" }, { "name": "JawUp" }, { "name": "JawDown" } ] } ] } ] })";
}

struct FireCase {
    const char* name;
    float scaleX;
    vec3 soul;    // from the head
    float aimed;  // degrees, mod 360
    vec3 flies;
};

class FireHead : public ::testing::TestWithParam<FireCase> {};

// Follows one whole attack: the aim, the shot at 0.4 s, then the jaws, the eye and the return to
// rest at fixed times, with the head's position checked throughout.
TEST_P(FireHead, AimsWithoutMovingAndShootsWhereTheSoulWas) {
    const FireCase& c = GetParam();
    Harness h;
    ASSERT_TRUE(h.loadText(fireHeadScene(c.scaleX)));
    h.run(1);
    vl::Entity* head = h.find("Fire/Head");
    // Read from the scene rather than written as a number, since the soul's offsets are counted
    // from the head and mirroring can move it.
    const vec3 rest = head->position();
    // Set before the soul enters the zone, so it already holds when the attack begins.
    h.find("Player")->getComponent<zPlayer>()->isTestMode = true;
    h.find("Player")->setPosition(rest + c.soul);
    h.run(2);
    ASSERT_TRUE(h.get("Fire", "zBossWolfFire.isAttack").get<bool>());
    // The times below count from here, two frames after the move, once the attack is known to have
    // begun.
    const double start = h.engine.time.time();
    auto until = [&](double t) {
        while (h.engine.time.time() + 1e-9 < start + t) h.run(1);
    };
    until(0.4 - kFrame);
    EXPECT_TRUE(shots(h).empty()) << "no shot before the aim is done";
    until(0.4);
    // Compared through deltaAngle, so that equal angles written differently, such as 270 and -90,
    // count as the same.
    EXPECT_TRUE(std::abs(vl::deltaAngle(head->eulerAngles().z, c.aimed)) < 0.05f)
        << head->eulerAngles().z;
    ASSERT_EQ(shots(h).size(), 1u);
    zHypnosicBullet* shot = shots(h).front();
    // The direction runs from the head to the soul although the shot starts at the zone's entity,
    // which lies beside the head. With the soul straight above the head it is exactly (0, 1),
    // where a line from the entity would slant.
    EXPECT_TRUE(near(shot->direction, c.flies)) << shot->direction.x << ", " << shot->direction.y;
    EXPECT_TRUE(near(shot->entity().position(), h.find("Fire")->position()))
        << "fired from the zone's entity";
    // One moment of the bite, in seconds from start, with the expected local angles of the two
    // jaws and whether the eye shows. The jaws are wide open at 0.5, shut slightly past rest from
    // 0.7 until just before 2.5, and back at zero by 2.7. Rows must stay in time order, as until
    // cannot go back.
    struct Probe {
        double at;
        float up, down;
        bool eye;
    } probes[] = {{0.5, -20, 30, true},
                  {0.6, 3, 10.0f, true},
                  {0.7, 3, -3, false},
                  {2.5 - kFrame, 3, -3, false},
                  {2.7, 0, 0, true}};
    for (const Probe& p : probes) {
        until(p.at);
        EXPECT_TRUE(near(head->position(), rest)) << "the head never moves, at " << p.at;
        // Matches its row only because both use the same expression; if the time in the table
        // changes, this must change with it or the check no longer runs. The head is back at angle
        // 0 here while the jaws are still shut and the eye hidden.
        if (p.at == 2.5 - kFrame) {
            EXPECT_TRUE(std::abs(vl::deltaAngle(head->eulerAngles().z, 0)) < 0.05f)
                << "turned back to rest";
        }
        EXPECT_EQ(h.find("Fire/Head/Eye")->activeSelf(), p.eye) << "at " << p.at;
        EXPECT_TRUE(
            std::abs(vl::deltaAngle(h.find("Fire/Head/JawUp")->localEulerAngles().z, p.up)) < 0.01f)
            << "upper jaw at " << p.at;
        // The 10 in the 0.6 row is therefore never compared; only the upper jaw and the eye are
        // checked at that moment.
        if (p.at != 0.6) {  // the lower jaw is still snapping then
            EXPECT_TRUE(std::abs(vl::deltaAngle(h.find("Fire/Head/JawDown")->localEulerAngles().z,
                                                p.down)) < 0.01f)
                << "lower jaw at " << p.at;
        }
    }
}

// At angle 0 the plain head faces left, so a soul above needs 270 and one below left needs 45. The
// mirrored rows are the same cases with x flipped: they expect the same angles, and only the
// shot's x changes sign. 0.7071 is one over the square root of two, which keeps the diagonals at
// unit length.
INSTANTIATE_TEST_SUITE_P(
    Heads, FireHead,
    ::testing::Values(
        FireCase{"SoulLeft", 1, {-3, 0, 0}, 0, {-1, 0, 0}},
        FireCase{"SoulAbove", 1, {0, 3, 0}, 270, {0, 1, 0}},
        FireCase{"SoulBelowLeft", 1, {-2, -2, 0}, 45, {-0.70710678f, -0.70710678f, 0}},
        FireCase{"MirroredSoulRight", -1, {3, 0, 0}, 0, {1, 0, 0}},
        FireCase{"MirroredSoulAbove", -1, {0, 3, 0}, 270, {0, 1, 0}},
        FireCase{"MirroredSoulBelowRight", -1, {2, -2, 0}, 45, {0.70710678f, -0.70710678f, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FireHeadZone, NoAttackOnADeadSoul) {
    Harness h;
    ASSERT_TRUE(h.loadText(fireHeadScene(1)));
    h.run(1);
    // Must come before the move: the soul has to be dead already when it enters the zone.
    h.find("Player")->getComponent<zPlayer>()->isDead = true;
    h.find("Player")->setPosition(vec3(-3, 0, 0));
    // Far longer than the 0.4 s a live soul's attack needs to fire, so an attack that did start
    // would have left a shot or its flag behind.
    h.runFor(3);
    EXPECT_FALSE(h.get("Fire", "zBossWolfFire.isAttack").get<bool>());
    EXPECT_TRUE(shots(h).empty());
}

}  // namespace

namespace {

struct BareCase {
    const char* type;
    const char* said;    // the error naming the entity
    bool refused;        // a reference the scene must set: the scene is refused
    // Pasted straight after the type's value, so text that is not empty must begin with a comma.
    const char* fields;  // more of the component's fields, as JSON
};

class BareHazard : public ::testing::TestWithParam<BareCase> {};

// A hazard missing a reference its scene must set is refused with the
// scene; one missing a component beside it says so once and then does
// nothing, even with the soul in its zone and its shot asked for.
TEST_P(BareHazard, IsRefusedOrReportsWhatIsMissingAndRunsOnQuietly) {
    const BareCase& c = GetParam();
    Harness h;
    // Kept instead of asserted, because the refused cases expect loading to fail.
    const bool loaded = h.loadText(std::string(R"({ "entities": [
  { "template": "prefab_HUD", "name": "HUD" },
  { "name": "Player", "tag": "Player",
    "components": [
      { "type": "Rigidbody2D", "gravityScale": 0, "fixedRotation": true },
      { "type": "CircleCollider2D", "radius": 0.3 },
      { "type": "zPlayer", "NormalPlayer": "Player/Body", "checkPoint": "Player" } ],
    "children": [ { "name": "Body" } ] },
  { "name": "Bare", "components": [ { "type": "BoxCollider2D", "isTrigger": true, "size": [4, 4] },
                                    { "type": ")") +
                                   c.type + "\"" + c.fields + R"( } ] } ] })");
    if (c.refused) {
        EXPECT_FALSE(loaded);
        EXPECT_NE(h.engine.scenes.lastError().find(c.said), std::string::npos)
            << h.engine.scenes.lastError();
        // A refused scene leaves no Bare entity to run or query, so these cases end with the error
        // text.
        return;
    }
    ASSERT_TRUE(loaded) << h.engine.scenes.lastError();
    h.runFor(3);
    // Shot is asked for only on these two shooters, and by hand, so that a missing Animator cannot
    // hide behind an event that never comes.
    if (h.find("Bare")->getComponentByName("zHypnosicFlower") ||
        h.find("Bare")->getComponentByName("zWolfFire"))
        h.call("Bare", std::string(c.type) + ".Shot");
    h.run(2);
    EXPECT_TRUE(h.logged(c.said)) << c.type;
    EXPECT_TRUE(shots(h).empty());
}

// zVines appears twice to cover both stages: without Bottom the scene is refused, and with it set
// the scene loads and the missing LineRenderer is reported at run time.
INSTANTIATE_TEST_SUITE_P(
    Hazards, BareHazard,
    ::testing::Values(
        BareCase{"zVenusFlyTrap", "test.json: Bare: zVenusFlyTrap.Head must be set", true, ""},
        BareCase{"zWolfGrass", "test.json: Bare: zWolfGrass.Head must be set", true, ""},
        BareCase{"zVines", "test.json: Bare: zVines.Bottom must be set", true, ""},
        BareCase{"zVines", "zVines at \"Bare\": no LineRenderer on this entity", false,
                 R"(, "Bottom": "Player")"},
        BareCase{"zHypnosicFlower", "zHypnosicFlower at \"Bare\": no Animator on this entity",
                 false, ""},
        BareCase{"zWolfFire", "zWolfFire at \"Bare\": no Animator on this entity", false, ""},
        BareCase{"zBossWolfFire", "test.json: Bare: zBossWolfFire.Head must be set", true, ""},
        BareCase{"zWolfFire_Creep", "zWolfFire_Creep at \"Bare\": no Animator on this entity",
                 false, ""}),
    [](const auto& info) {
        // The suffix keeps the names unique, as gtest requires: the type alone would give zVines
        // twice.
        return std::string(info.param.type) + (info.param.refused ? "Refused" : "Reported");
    });

}  // namespace
