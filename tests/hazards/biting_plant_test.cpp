// The biting plants: where the head aims, the jaws' poses and when each
// lands, the length of a bite and its repeat, what stops a bite from
// starting, deactivation mid-bite, the wolf's eye and the stalk.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "hazards/zVenusFlyTrap.hpp"
#include "hazards/zWolfGrass.hpp"
#include "level/zPlayer.hpp"
#include "platform/math.hpp"
#include "platform/particles.hpp"
#include "support/harness.hpp"

using vl::vec3;
using vltest::Harness;

namespace {
using vltest::kFrame;
using vltest::sameAngle;

// One plant from its template at the origin, with a zone widened to 12 x 12
// round its head so any direction can be tried; the soul waits outside.
std::string plantScene(const std::string& prefab, const std::string& extra = "") {
    return R"({ "entities": [
  { "template": "prefab_HUD", "name": "HUD" },
  { "name": "Player", "tag": "Player", "position": [30, 0],
    "components": [
      { "type": "Rigidbody2D", "gravityScale": 0, "fixedRotation": true },
      { "type": "CircleCollider2D", "radius": 0.3 },
      { "type": "zPlayer", "NormalPlayer": "Player/Body", "checkPoint": "Player" } ],
    "children": [ { "name": "Body" } ] },
  { "template": ")" +
           prefab + R"(", "name": "Plant",
    "BoxCollider2D": { "size": [12, 12], "offset": [0, 2] } )" +
           extra + R"( } ] })";
}

struct Plant {
    Harness h;
    zPlayer* soul = nullptr;
    vl::Entity* head = nullptr;
    double bitAt = -1;  // game time of the frame in which the bite started

    bool load(const std::string& prefab, const std::string& extra = "") {
        if (!h.loadText(plantScene(prefab, extra))) return false;
        h.run(1);
        soul = h.find("Player")->getComponent<zPlayer>();
        head = h.find("Plant/Head");
        return soul && head;
    }
    bool isAttack() { return h.get("Plant", component() + ".isAttack").get<bool>(); }
    std::string component() {
        return h.find("Plant")->getComponent<zVenusFlyTrap>() ? "zVenusFlyTrap" : "zWolfGrass";
    }
    // Puts the (immortal) soul at head + offset and runs until the bite starts.
    bool biteAt(vec3 offset, bool immortal = true) {
        soul->isTestMode = immortal;
        h.find("Player")->setPosition(head->position() + offset);
        for (int f = 0; f < 10; ++f) {
            h.run(1);
            if (isAttack()) {
                bitAt = h.engine.time.time();
                return true;
            }
        }
        return false;
    }
    // Runs until `t` seconds after the bite started.
    void until(double t) {
        while (h.engine.time.time() + 1e-9 < bitAt + t) h.run(1);
    }
    float z(const std::string& path) { return h.find(path)->localEulerAngles().z; }
};

// ---- Aim ----

struct AimCase {
    const char* name;
    const char* prefab;
    bool mirrored;
    vec3 soul;    // from the head
    float aimed;  // the head's rotation once aimed (degrees, mod 360)
};

class BiteAim : public ::testing::TestWithParam<AimCase> {};

TEST_P(BiteAim, HeadTurnsByTheTablesRule) {
    const AimCase& c = GetParam();
    Plant p;
    ASSERT_TRUE(p.load(c.prefab, c.mirrored ? R"(, "scale": [-1, 1])" : ""));
    ASSERT_TRUE(p.biteAt(c.soul));
    p.until(0.45);  // aimed at 0.4; the lunge (until 0.5) only moves the head
    EXPECT_TRUE(sameAngle(p.head->eulerAngles().z, c.aimed)) << p.head->eulerAngles().z;
    // As drawn, the mouth points at the soul (the fly-trap's up axis, the
    // wolf's muzzle, mirrored or not).
    const bool flyTrap = std::string(c.prefab) == "prefab_VenusFlyTrap";
    const vec3 drawn =
        vec3(p.head->localToWorld() * vl::vec4(flyTrap ? 0 : -1, flyTrap ? 1 : 0, 0, 0));
    EXPECT_GT(glm::dot(glm::normalize(drawn), glm::normalize(c.soul)), 0.9999f);
}

// The mirrored wolf's rule differs from the plain angle for any soul off
// the level: its turn is drawn mirrored.
INSTANTIATE_TEST_SUITE_P(
    Plants, BiteAim,
    ::testing::Values(AimCase{"FlyTrapSoulAbove", "prefab_VenusFlyTrap", false, {0, 2, 0}, 0},
                      AimCase{"FlyTrapSoulLeft", "prefab_VenusFlyTrap", false, {-2, 0, 0}, 90},
                      AimCase{"FlyTrapSoulRight", "prefab_VenusFlyTrap", false, {2, 0, 0}, 270},
                      AimCase{"FlyTrapSoulBelow", "prefab_VenusFlyTrap", false, {0, -1.5f, 0}, 180},
                      AimCase{"WolfSoulLeft", "prefab_WolfGrass", false, {-2, 0, 0}, 0},
                      AimCase{"WolfSoulRight", "prefab_WolfGrass", false, {2, 0, 0}, 180},
                      AimCase{"WolfSoulAbove", "prefab_WolfGrass", false, {0, 2, 0}, 270},
                      AimCase{"MirroredWolfSoulRight", "prefab_WolfGrass", true, {2, 0, 0}, 0},
                      AimCase{"MirroredWolfSoulLeft", "prefab_WolfGrass", true, {-2, 0, 0}, 180},
                      AimCase{"MirroredWolfSoulAbove", "prefab_WolfGrass", true, {0, 2, 0}, 270},
                      AimCase{
                          "MirroredWolfSoulBelowRight", "prefab_WolfGrass", true, {2, -2, 0}, 45}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Jaws: every pose and the frame it lands in ----

struct JawMove {
    const char* jaw;  // below the head
    float from, to;   // local z degrees
    double landsAt;   // seconds after the bite started
};

struct JawCase {
    const char* name;
    const char* prefab;
    std::vector<JawMove> moves;
};

class BiteJaws : public ::testing::TestWithParam<JawCase> {};

// A tween made in a step lands exactly when its duration has passed: in
// the frame before, the jaw is still short of its pose.
TEST_P(BiteJaws, EachPoseLandsAfterItsDuration) {
    const JawCase& c = GetParam();
    Plant p;
    ASSERT_TRUE(p.load(c.prefab));
    p.h.runFor(1.1);  // the fly-trap's first opening (over DelayAfterFallBack) is done
    for (const char* jaw : {"Plant/Head/JawLeft", "Plant/Head/JawUp"})
        if (vl::Entity* e = p.h.find(jaw)) {
            const bool flyTrap = std::string(jaw).ends_with("Left");
            EXPECT_TRUE(sameAngle(e->localEulerAngles().z, flyTrap ? 10 : 0)) << jaw;
        }
    ASSERT_TRUE(p.biteAt({-2, 0, 0}));
    // Moves landing together are checked together (listed in time order).
    for (std::size_t i = 0; i < c.moves.size();) {
        std::size_t end = i;
        while (end < c.moves.size() && c.moves[end].landsAt == c.moves[i].landsAt) ++end;
        p.until(c.moves[i].landsAt - kFrame);
        for (std::size_t k = i; k < end; ++k) {
            const JawMove& m = c.moves[k];
            const float before = p.z(std::string("Plant/Head/") + m.jaw);
            EXPECT_FALSE(sameAngle(before, m.to, 0.005f))
                << m.jaw << " already at " << m.to << " before " << m.landsAt;
            EXPECT_LT(std::abs(vl::deltaAngle(before, m.to)),
                      std::abs(vl::deltaAngle(m.from, m.to)) * 0.1f)
                << m.jaw << " should be nearly at " << m.to << " a frame before " << m.landsAt;
        }
        p.until(c.moves[i].landsAt);
        for (std::size_t k = i; k < end; ++k) {
            const JawMove& m = c.moves[k];
            const float now = p.z(std::string("Plant/Head/") + m.jaw);
            EXPECT_TRUE(sameAngle(now, m.to, 0.005f))
                << m.jaw << " at " << m.landsAt << ": " << now;
        }
        i = end;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Plants, BiteJaws,
    ::testing::Values(
        // Lunge over AttakSpeed, snap and reopen over DelayNextAttack.
        JawCase{"FlyTrap",
                "prefab_VenusFlyTrap",
                {{"JawLeft", 10, 20, 0.5},
                 {"JawRight", -10, -20, 0.5},
                 {"JawLeft", 20, -3, 0.7},
                 {"JawRight", -20, 3, 0.7},
                 {"JawLeft", -3, 10, 2.7},
                 {"JawRight", 3, -10, 2.7}}},
        // The upper jaw snaps and reopens over AttakSpeed, the lower over DelayNextAttack.
        JawCase{"WolfGrass",
                "prefab_WolfGrass",
                {{"JawUp", 0, -20, 0.5},
                 {"JawDown", 0, 30, 0.5},
                 {"JawUp", -20, 3, 0.6},
                 {"JawDown", 30, -3, 0.7},
                 {"JawUp", 3, 0, 2.6},
                 {"JawDown", -3, 0, 2.7}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BiteStart, FlyTrapJawsOpenToRestOverDelayAfterFallBackWolfJawsStayAsPlaced) {
    Plant trap;
    ASSERT_TRUE(trap.load("prefab_VenusFlyTrap"));
    trap.h.runFor(0.5);
    const float half = trap.z("Plant/Head/JawLeft");
    EXPECT_GT(half, 1.0f);
    EXPECT_LT(half, 9.9f);
    trap.h.runFor(0.55);
    EXPECT_TRUE(sameAngle(trap.z("Plant/Head/JawLeft"), 10));
    EXPECT_TRUE(sameAngle(trap.z("Plant/Head/JawRight"), -10));

    Plant wolf;
    ASSERT_TRUE(
        wolf.load("prefab_WolfGrass", R"(, "overrides": { "Head/JawUp": { "rotation": 7 } })"));
    wolf.h.runFor(1.5);
    EXPECT_TRUE(sameAngle(wolf.z("Plant/Head/JawUp"), 7));
}

// ---- The head's moves, the length of a bite and its repeat ----

struct HeadCase {
    const char* name;
    const char* prefab;
    const char* extra;
    float drawBack;  // how far the head has sunk once aimed
};

class BiteHead : public ::testing::TestWithParam<HeadCase> {};

TEST_P(BiteHead, DrawsBackLungesToTheSoulsSpotAndReturnsToRest) {
    const HeadCase& c = GetParam();
    Plant p;
    ASSERT_TRUE(p.load(c.prefab, c.extra));
    const vec3 rest = p.head->position();
    ASSERT_TRUE(p.biteAt({-2, 1, 0}));
    const vec3 spot = p.h.find("Player")->position();
    // The soul moves off at once: the head lunges to where it was.
    p.h.find("Player")->setPosition(rest + vec3(-2, 4, 0));
    p.until(0.4);
    EXPECT_NEAR(p.head->position().x, rest.x, 1e-4f);
    EXPECT_NEAR(p.head->position().y, rest.y - c.drawBack, 1e-4f);
    EXPECT_FALSE(sameAngle(p.head->eulerAngles().z, 0, 1)) << "turned even without drawing back";
    p.until(0.5);
    EXPECT_LT(glm::distance(p.head->position(), spot), 1e-3f);
    p.until(1.5);
    EXPECT_LT(glm::distance(p.head->position(), rest), 1e-3f);
    EXPECT_TRUE(sameAngle(p.head->eulerAngles().z, 0));
}

INSTANTIATE_TEST_SUITE_P(
    Plants, BiteHead,
    ::testing::Values(HeadCase{"FlyTrap", "prefab_VenusFlyTrap", "", 0.3f},
                      HeadCase{"Wolf", "prefab_WolfGrass", "", 0.3f},
                      HeadCase{"FlyTrapNoDrawBack", "prefab_VenusFlyTrap",
                               R"(, "zVenusFlyTrap": { "FallBackVector3": [0, 0, 0] })", 0},
                      HeadCase{"WolfNoDrawBack", "prefab_WolfGrass",
                               R"(, "zWolfGrass": { "FallBackVector3": [0, 0, 0] })", 0}),
    [](const auto& info) { return std::string(info.param.name); });

class BiteRhythm : public ::testing::TestWithParam<const char*> {};

TEST_P(BiteRhythm, LastsTwoAndAHalfSecondsAndRepeatsOnTheNextTickForASoulThatStays) {
    Plant p;
    ASSERT_TRUE(p.load(GetParam()));
    ASSERT_TRUE(p.biteAt({-2, 0, 0}));
    const double first = p.bitAt;
    p.until(2.5 - kFrame);
    EXPECT_TRUE(p.isAttack());
    // Each bite aims anew from where the head is and lunges where the soul is now.
    p.h.find("Player")->setPosition(p.head->position() + vec3(-1, 1, 0));
    std::vector<double> starts;
    bool was = true;
    while (p.h.engine.time.time() < first + 7.6) {
        p.h.run(1);
        const bool now = p.isAttack();
        if (now && !was) starts.push_back(p.h.engine.time.time() - first);
        was = now;
    }
    // Step 5 clears the flag in the frame of 2.5 s; the next tick starts again.
    ASSERT_EQ(starts.size(), 3u);
    for (std::size_t i = 0; i < starts.size(); ++i)
        EXPECT_NEAR(starts[i], (i + 1) * (2.5 + kFrame), 1e-6) << "bite " << i + 2;
}

INSTANTIATE_TEST_SUITE_P(Plants, BiteRhythm,
                         ::testing::Values("prefab_VenusFlyTrap", "prefab_WolfGrass"),
                         [](const auto& info) { return std::string(info.param).substr(7); });

// ---- What starts a bite ----

struct StartCase {
    const char* name;
    bool dead, won, testMode;
    const char* tag;
    bool bites;
};

class BiteZone : public ::testing::TestWithParam<StartCase> {};

TEST_P(BiteZone, OnlyALivingSoulStartsABite) {
    const StartCase& c = GetParam();
    for (const char* prefab : {"prefab_VenusFlyTrap", "prefab_WolfGrass"}) {
        Plant p;
        ASSERT_TRUE(p.load(prefab));
        const vec3 rest = p.head->position();
        p.soul->isDead = c.dead;
        p.soul->isWin = c.won;
        p.soul->isTestMode = c.testMode;
        p.h.find("Player")->setTag(c.tag);
        p.h.find("Player")->setPosition(rest + vec3(-2, 0, 0));
        p.h.runFor(1);
        EXPECT_EQ(p.isAttack(), c.bites) << prefab;
        EXPECT_EQ(glm::distance(p.head->position(), rest) > 0.1f, c.bites) << prefab;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Flags, BiteZone,
    ::testing::Values(StartCase{"Alive", false, false, false, "Player", true},
                      StartCase{"Dead", true, false, false, "Player", false},
                      StartCase{"WonStillBitten", false, true, false, "Player", true},
                      StartCase{"TestModeStillBitten", false, false, true, "Player", true},
                      StartCase{"NotTheSoul", false, false, false, "Untagged", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BiteKills, TheHeadKillsTheSoulThroughItsEnemyTag) {
    for (const char* prefab : {"prefab_VenusFlyTrap", "prefab_WolfGrass"}) {
        Plant p;
        ASSERT_TRUE(p.load(prefab));
        ASSERT_TRUE(p.biteAt({-2, 0.5f, 0}, false));
        p.until(0.6);
        EXPECT_TRUE(p.soul->isDead) << prefab;
        EXPECT_EQ(p.soul->deathCount, 1) << prefab;
        // A dead soul draws no second bite.
        p.until(4);
        EXPECT_FALSE(p.isAttack()) << prefab;
    }
}

// ---- Deactivation, the eye, the stalk ----

TEST(BiteLifecycle, DeactivatedDuringTheFallBackEndsTheBiteAndReEnablingClearsItAndOpensTheEye) {
    Plant p;
    ASSERT_TRUE(p.load("prefab_WolfGrass"));
    const vec3 rest = p.head->position();
    ASSERT_TRUE(p.biteAt({-2, 1, 0}));
    p.until(0.8);  // in step 4: eye closed, head on its way back
    EXPECT_FALSE(p.h.find("Plant/Head/Eye")->activeSelf());
    vl::Entity* plant = p.h.find("Plant");
    plant->setActive(false);
    p.h.runFor(3);
    // The return tween runs on; nothing of the ended bite runs after it.
    EXPECT_LT(glm::distance(p.head->position(), rest), 1e-3f);
    EXPECT_TRUE(p.isAttack()) << "the bite ended without its last step";
    EXPECT_FALSE(p.h.find("Plant/Head/Eye")->activeSelf());

    // Back on: the flag clears and the eye opens; a soul inside is bitten
    // as soon as the zone sees it again.
    p.soul->isTestMode = true;
    plant->setActive(true);
    EXPECT_FALSE(p.isAttack());
    EXPECT_TRUE(p.h.find("Plant/Head/Eye")->activeSelf());
    ASSERT_TRUE(p.biteAt({-2, 1.5f, 0}));
    p.until(0.5);
    EXPECT_LT(glm::distance(p.head->position(), rest + vec3(-2, 1.5f, 0)), 1e-3f);
}

TEST(BiteLifecycle, DeactivatedMidLungeTheHeadEndsAtTheSpotAndOnlyTheNextBiteBringsItBack) {
    Plant p;
    ASSERT_TRUE(p.load("prefab_VenusFlyTrap"));
    const vec3 rest = p.head->position();
    ASSERT_TRUE(p.biteAt({-2, 1, 0}));
    const vec3 spot = p.h.find("Player")->position();
    p.until(0.45);
    p.h.find("Player")->setPosition(vec3(30, 0, 0));  // out of reach
    p.h.find("Plant")->setActive(false);
    p.h.runFor(3);
    EXPECT_LT(glm::distance(p.head->position(), spot), 1e-3f);
    p.h.find("Plant")->setActive(true);
    p.h.runFor(3);
    EXPECT_FALSE(p.isAttack());
    EXPECT_LT(glm::distance(p.head->position(), spot), 1e-3f) << "no bite, no return to rest";
    ASSERT_TRUE(p.biteAt({-1, 1, 0}));
    p.until(2.0);
    EXPECT_LT(glm::distance(p.head->position(), rest), 1e-3f);
}

TEST(WolfEye, OpenFromCreationClosedFromTheFallBackUntilTheJawsReopen) {
    Plant p;
    ASSERT_TRUE(
        p.load("prefab_WolfGrass", R"(, "overrides": { "Head/Eye": { "active": false } })"));
    vl::Entity* eye = p.h.find("Plant/Head/Eye");
    EXPECT_TRUE(eye->activeSelf()) << "shown before the first frame";
    ASSERT_TRUE(p.biteAt({-2, 0, 0}));
    struct Probe {
        double at;
        bool open;
    } probes[] = {
        {0.4, true}, {0.7 - kFrame, true}, {0.7, false}, {2.5 - kFrame, false}, {2.5, true}};
    for (const Probe& pr : probes) {
        p.until(pr.at);
        EXPECT_EQ(eye->activeSelf(), pr.open) << "at " << pr.at;
    }
}

TEST(Vines, StalkRunsFromItsBaseToTheMovingHeadInEveryFrame) {
    for (const char* prefab : {"prefab_VenusFlyTrap", "prefab_WolfGrass"}) {
        Plant p;
        ASSERT_TRUE(p.load(prefab));
        vl::Entity* neck = p.h.find("Plant/Head/Neck");
        auto* line = neck->getComponent<vl::LineRenderer>();
        ASSERT_NE(line, nullptr);
        ASSERT_TRUE(p.biteAt({-2, 1, 0}));
        vec3 last = neck->position();
        int moved = 0;
        for (int f = 0; f < 60; ++f) {
            p.h.run(1);
            ASSERT_EQ(line->positionCount(), 2);
            EXPECT_EQ(line->points[0], p.h.find("Plant/Base/Root")->position())
                << prefab << " frame " << f;
            EXPECT_EQ(line->points[1], neck->position()) << prefab << " frame " << f;
            if (glm::distance(last, neck->position()) > 1e-4f) ++moved;
            last = neck->position();
        }
        EXPECT_GT(moved, 30) << prefab;
    }
}

}  // namespace

namespace {

TEST(BiteSounds, DrawBackAndLungePlayTheirClipsAtThePlantAndJumpNever) {
    for (const char* prefab : {"prefab_VenusFlyTrap", "prefab_WolfGrass"}) {
        Plant p;
        ASSERT_TRUE(p.load(prefab, R"(, "position": [1, 2])"));
        const std::string component = p.component();
        p.h.set("Plant", component + ".sound_Jump", "ui_click");
        const std::string fallBack = p.h.get("Plant", component + ".sound_FallBack");
        const std::string attack = p.h.get("Plant", component + ".sound_Attack");
        auto* audio = p.h.engine.subsystem<vl::Audio>();
        ASSERT_NE(audio, nullptr);
        ASSERT_TRUE(p.biteAt({-2, 0, 0}));
        const std::int64_t bitFrame = p.h.engine.time.frameCount();
        p.h.find("Player")->setPosition(vec3(30, 0, 0));  // one bite only
        p.until(2.6);
        std::vector<std::pair<std::string, std::int64_t>> heard;
        for (const auto& s : audio->played()) {
            if (s.frame < bitFrame) continue;
            EXPECT_LT(glm::distance(s.position, vec3(1, 2, 0)), 1e-4f) << s.clip;
            heard.emplace_back(s.clip, s.frame - bitFrame);
        }
        const std::vector<std::pair<std::string, std::int64_t>> want = {{fallBack, 0},
                                                                        {attack, 24}};
        EXPECT_EQ(heard, want) << prefab;
    }
}

}  // namespace
