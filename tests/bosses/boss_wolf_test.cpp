// The wolf boss and its arena's creatures: the creeps' two kinds of shot
// (directions, the fireball's double time-scale factor, its fade on
// "Boss"), a creep's death on "Boss" and only on "Boss", the fire head's
// breath burning a creep and a creep's fireball hurting the boss, and the
// boss's hurt and death (its entity gone at the end of the frame, one win
// area for the circle's end where it stood).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>
#include <string>
#include <vector>

#include "bosses/boss_fixture.hpp"
#include "bosses/zBossWolf.hpp"
#include "bosses/zBossWolf_Bullet.hpp"
#include "bosses/zWolfFire_Creep.hpp"
#include "hazards/zHypnosicBullet.hpp"
#include "level/zPlayer.hpp"
#include "level/zWinArea.hpp"
#include "level/zWinAreaNextCircle.hpp"
#include "platform/audio.hpp"
#include "platform/engine.hpp"
#include "platform/particles.hpp"
#include "support/harness.hpp"

using vl::json;
using vl::vec3;
using vltest::Harness;

namespace {
using vltest::near;

// The first attack at 100 s keeps the creep from shooting by itself. `extra` is pasted right after
// the creep's object inside the array, so it has to begin with a comma.
std::string creepScene(float rotation, float scaleX, const std::string& extra = "") {
    return R"({ "entities": [ { "template": "prefab_WolfCreep", "name": "Creep", "position": [2, 3], "rotation": )" +
           std::to_string(rotation) + R"(, "scale": [)" + std::to_string(scaleX) + R"(, 1.5],
      "zWolfFire_Creep": { "delayTimeAtFirstAttack": 100 } })" +
           extra + " ] }";
}

// ---- The creeps' shots ----

struct CreepAim {
    const char* name;
    float rotation, scaleX;
    // The expected flight direction, itself of unit length, because the test uses it in a dot
    // product that must come out near 1.
    vec3 direction;
};

class CreepShots : public ::testing::TestWithParam<CreepAim> {};

// A creep faces its local left. The sign of scaleX mirrors that, the rotation then turns it, and
// the size of the scale must not leak into the direction: a scaleX of 3 still gives (-1, 0), not
// (-3, 0).
TEST_P(CreepShots, BothKindsLeaveUnrotatedFromTheCreepAlongItsFacingAtUnitLength) {
    const CreepAim& c = GetParam();
    Harness h;
    ASSERT_TRUE(h.loadText(creepScene(c.rotation, c.scaleX))) << h.engine.scenes.lastError();
    h.run(1);
    // Both shots are called by name, so neither depends on the attack animation reaching its
    // events.
    h.call("Creep", "zWolfFire_Creep.Shot1");
    h.call("Creep", "zWolfFire_Creep.Shot2");
    auto first = h.engine.findComponents<zHypnosicBullet>();
    auto second = h.engine.findComponents<zBossWolf_Bullet>();
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_TRUE(near(first[0]->direction, c.direction))
        << first[0]->direction.x << ", " << first[0]->direction.y;
    EXPECT_TRUE(near(second[0]->direction, c.direction))
        << second[0]->direction.x << ", " << second[0]->direction.y;
    // No frame has run since the shots, so both must still be exactly at the creep's position.
    // Their rotation stays 0 even where the creep itself is turned by 90 degrees.
    for (vl::Entity* e : {&first[0]->entity(), &second[0]->entity()}) {
        EXPECT_TRUE(near(e->position(), vec3(2, 3, 0)));
        EXPECT_NEAR(e->eulerAngles().z, 0, 1e-3f);
    }
    // The fireball flies that way at its speed.
    vl::Entity& ball = second[0]->entity();
    h.runFor(0.5);
    const vec3 travelled = ball.position() - vec3(2, 3, 0);
    // At 10 units/s half a second covers 5 units. The tolerance is one frame's travel, 10 / 60, in
    // case the first or last frame does not count.
    EXPECT_NEAR(glm::length(travelled), 5.0f, 10.0f / 60 + 1e-3f);
    EXPECT_GT(glm::dot(glm::normalize(travelled), c.direction), 0.9999f);
}

// In the turned cases the facing (-1, 0) rotated by 90 degrees becomes (0, -1), down, and the
// mirrored facing (1, 0) becomes (0, 1), up.
INSTANTIATE_TEST_SUITE_P(Creeps, CreepShots,
                         ::testing::Values(CreepAim{"Left", 0, 1, {-1, 0, 0}},
                                           CreepAim{"MirroredMinus2Right", 0, -2, {1, 0, 0}},
                                           CreepAim{"Scaled3StillUnit", 0, 3, {-1, 0, 0}},
                                           CreepAim{"Turned90Down", 90, 1, {0, -1, 0}},
                                           CreepAim{"MirroredTurned90Up", 90, -1, {0, 1, 0}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CreepRhythm, TheAttackAnimationFiresASparkThenAFireballEveryPeriod) {
    Harness h;
    ASSERT_TRUE(h.loadText(R"({ "entities": [ { "template": "prefab_WolfCreep", "name": "Creep",
        "zWolfFire_Creep": { "delayTimeAtFirstAttack": 0.5 } } ] })"));
    h.run(1);
    int sparks = 0, balls = 0;
    // Remembering every shot already counted keeps one that lives for many frames from being
    // counted again, and one that is gone before the end still counts.
    std::vector<vl::Ref<vl::Entity>> seen;
    auto count = [&] {
        for (auto* b : h.engine.findComponents<zHypnosicBullet>())
            if (std::none_of(seen.begin(), seen.end(),
                             [&](auto& r) { return r == &b->entity(); })) {
                seen.emplace_back(&b->entity());
                ++sparks;
            }
        for (auto* b : h.engine.findComponents<zBossWolf_Bullet>())
            if (std::none_of(seen.begin(), seen.end(),
                             [&](auto& r) { return r == &b->entity(); })) {
                seen.emplace_back(&b->entity());
                ++balls;
            }
    };
    // Six seconds take in the attacks at 0.5, 2.5 and 4.5 s with their events. The fourth would
    // start at 6.5 s.
    for (int i = 0; i < 60 * 6; ++i) {
        h.run(1);
        count();
    }
    EXPECT_EQ(sparks, 3);  // at 0.5, 2.5 and 4.5 s, the events 0.25 and 0.55 s later
    EXPECT_EQ(balls, 3);
}

// ---- The fireball ----

struct Fireball : ::testing::Test {
    Harness h;
    vl::Entity* ball = nullptr;
    void SetUp() override {
        // Both colliders stand 30 units or more from the fireball's path along x, so it meets them
        // only when a test calls touch().
        ASSERT_TRUE(h.loadText(R"({ "entities": [
          { "name": "Guard", "tag": "Boss", "position": [0, 30],
            "components": [ { "type": "CircleCollider2D", "isTrigger": true, "radius": 0.5 } ] },
          { "name": "Spike", "tag": "Enemy", "position": [0, 40],
            "components": [ { "type": "CircleCollider2D", "isTrigger": true, "radius": 0.5 } ] } ] })"));
        h.run(1);
        ball = h.engine.instantiate(vl::TemplateRef{"prefab_WolfCreepFireball"}, vec3(0, 0, 0),
                                    vl::quat(1, 0, 0, 0));
        ASSERT_NE(ball, nullptr);
        // The fireball is made directly and not by a creep's Shot2, so its direction has to be
        // supplied here, before its first frame.
        ball->getComponent<zBossWolf_Bullet>()->direction = vec3(1, 0, 0);
        // The fireball has already flown one frame when a test body starts, so the tests measure
        // from its position at that moment and not from the origin.
        h.run(1);
    }
    // The fireball can kill only through its collider, so an enabled collider is what counts as
    // deadly. Like emitting(), this needs the ball to be alive still.
    bool deadly() { return ball->getComponent<vl::CircleCollider2D>()->enabled(); }
    bool emitting() { return ball->getComponentInChildren<vl::ParticleSystem>()->isEmitting(); }
    void touch(const std::string& what) {
        ball->getComponent<zBossWolf_Bullet>()->OnTriggerEnter(
            *h.find(what)->getComponent<vl::Collider>());
    }
};

struct ScaleCase {
    float timeScale;
    float distance;  // after 30 frames of 1/60 s
};

class FireballTimeScale : public Fireball, public ::testing::WithParamInterface<ScaleCase> {};

TEST_P(FireballTimeScale, FeelsTheTimeScaleTwice) {
    const float x0 = ball->position().x;
    h.engine.time.setTimeScale(GetParam().timeScale);
    h.run(30);
    EXPECT_NEAR(ball->position().x - x0, GetParam().distance, 1e-3f);
}

// Thirty frames are half a second, so the distance is 10 * 0.5 * scale squared: 5 at full speed
// and 1.25 at half, where a single factor would give 2.5.
INSTANTIATE_TEST_SUITE_P(Scales, FireballTimeScale,
                         ::testing::Values(ScaleCase{1, 5}, ScaleCase{0.5f, 1.25f},
                                           ScaleCase{0, 0}));

TEST_F(Fireball, AtTimeScaleZeroItHangsAndNeverExpires) {
    h.engine.time.setTimeScale(0);
    vl::Ref<vl::Entity> ref(ball);
    // Ten seconds of frames, far more than the fireball's lifetime of about two seconds, so
    // surviving them shows that the lifetime counts scaled time.
    h.run(600);
    ASSERT_TRUE(ref);
    EXPECT_TRUE(deadly());
    EXPECT_TRUE(emitting());
    h.engine.time.setTimeScale(1);
    // Once time runs again the fireball expires as usual, so the pause only held its lifetime back
    // and did not cancel it.
    h.runFor(2.05);
    EXPECT_FALSE(ref);
}

TEST_F(Fireball, GoesOutAtOnceOnBossFliesOnWhileFadingAndIsGoneTheFadeLater) {
    vl::Ref<vl::Entity> ref(ball);
    touch("Spike");  // anything else: nothing
    h.run(1);
    EXPECT_TRUE(deadly());
    h.runFor(0.3);
    touch("Guard");
    // Checked before another frame runs: the collider must go off within the touch itself, or the
    // fading fireball could still hit something.
    EXPECT_FALSE(deadly()) << "harmless at once";
    EXPECT_FALSE(emitting());
    const float x = ball->position().x;
    // Half a second at 10 units/s is 5 units, so a gain above 4.9 means the touch did not slow it
    // down.
    h.runFor(0.5);
    ASSERT_TRUE(ref);
    EXPECT_GT(ball->position().x, x + 4.9f) << "it flies on while it fades";
    // This is 0.95 s after the touch, and the next wait takes it to 1.05 s, which brackets a fade
    // of one second.
    h.runFor(0.45);
    EXPECT_TRUE(ref);
    h.runFor(0.1);
    EXPECT_FALSE(ref) << "destroyed timeWaitForPSEnd after the touch, before its own timer";
}

// ---- A creep's death ----

struct TouchCase {
    const char* tag;
    bool dies;
};

class CreepTouched : public ::testing::TestWithParam<TouchCase> {};

TEST_P(CreepTouched, OnlyBossStopsItsAttacksAndKillsItThroughItsAnimation) {
    const TouchCase& c = GetParam();
    Harness h;
    ASSERT_TRUE(h.loadText(R"({ "entities": [
      { "template": "prefab_WolfCreep", "name": "Creep", "zWolfFire_Creep": { "delayTimeAtFirstAttack": 0 } },
      { "name": "Toucher", "tag": ")" +
                           std::string(c.tag) + R"(", "position": [0, 30],
        "components": [ { "type": "CircleCollider2D", "isTrigger": true, "radius": 0.3 } ] } ] })"));
    h.run(1);
    // The attack that starts at once has its two events 0.25 and 0.55 s in, so after a second one
    // fireball is out and still alive.
    h.runFor(1.0);  // the first attack played out
    const std::size_t before = h.engine.findComponents<zBossWolf_Bullet>().size();
    ASSERT_EQ(before, 1u);
    vl::Ref<vl::Entity> creep(h.find("Creep"));
    h.find("Creep")->getComponent<zWolfFire_Creep>()->OnTriggerEnter(
        *h.find("Toucher")->getComponent<vl::Collider>());
    EXPECT_EQ(h.logged("Catch Boss Attack"), c.dies);
    // The fireball from the first attack is listed beforehand, so `fired` counts only those made
    // after the touch.
    std::vector<vl::Ref<vl::Entity>> seen;
    for (auto* b : h.engine.findComponents<zBossWolf_Bullet>()) seen.emplace_back(&b->entity());
    int fired = 0;
    auto watch = [&](double seconds) {
        // Adding 0.5 before the cast rounds to the nearest frame count. Otherwise a product just
        // under a whole number, such as 17.999, would lose a frame.
        for (int i = 0; i < static_cast<int>(seconds * 60 + 0.5); ++i) {
            h.run(1);
            for (auto* b : h.engine.findComponents<zBossWolf_Bullet>())
                if (std::none_of(seen.begin(), seen.end(),
                                 [&](auto& r) { return r == &b->entity(); })) {
                    seen.emplace_back(&b->entity());
                    ++fired;
                }
        }
    };
    watch(0.5);
    EXPECT_TRUE(creep) << "still there: dying through its animation, or carrying on";
    // The state is read only when the creep should be dying. The check comes 0.5 s after the
    // touch, while its entity still exists.
    if (c.dies) {
        EXPECT_EQ(creep->getComponent<vl::Animator>()->currentState(), "Dead");
    }
    watch(0.3);
    // By 0.8 s after the touch the death animation must have ended and removed the creep, while an
    // untouched one lives on.
    EXPECT_EQ(bool(creep), !c.dies);
    // This ends about 5.8 s after the start. An unharmed creep attacks again at 2 and 4 s, with
    // fireballs at about 2.55 and 4.55 s, and the one after that would come at 6.55 s, hence two.
    watch(4);
    // Killed: no shot after the touch; otherwise its two next attacks.
    EXPECT_EQ(fired, c.dies ? 0 : 2);
}

INSTANTIATE_TEST_SUITE_P(Tags, CreepTouched,
                         ::testing::Values(TouchCase{"Boss", true}, TouchCase{"Enemy", false},
                                           TouchCase{"Player", false}),
                         [](const auto& info) { return std::string(info.param.tag); });

// The arena's rules, through real contacts: the fire head's breath ("Boss")
// burns a creep it flies into; a creep's fireball ("Enemy") reaching the
// boss's hit box costs the boss a hit point and goes out on it.
class WolfArena : public bosstest::BossTest {};

TEST_F(WolfArena, BreathBurnsACreepAndACreepsFireballHurtsTheBoss) {
    json extra = json::array();
    extra.push_back(
        json::parse(R"({ "template": "prefab_WolfCreep", "name": "Target", "position": [6, 0],
        "zWolfFire_Creep": { "delayTimeAtFirstAttack": 100 } })"));
    // A creep to the boss's right, facing it (the boss's hit box is at (0, 8)).
    extra.push_back(
        json::parse(R"({ "template": "prefab_WolfCreep", "name": "Gunner", "position": [4, 8],
        "zWolfFire_Creep": { "delayTimeAtFirstAttack": 100 } })"));
    json ents = bosstest::bossScene({});
    for (auto& e : extra) ents.push_back(e);
    load({}, ents);
    vl::Entity* breath = h.engine.instantiate(vl::TemplateRef{"prefab_BossWolfBreath"},
                                              vec3(0, 0, 0), vl::quat(1, 0, 0, 0));
    breath->getComponent<zHypnosicBullet>()->direction = vec3(1, 0, 0);
    vl::Ref<vl::Entity> target(h.find("Target"));
    // The first check falls when the breath has reached the creep but its death animation is still
    // playing. The second, 0.7 s later, comes after that animation has removed it.
    h.runFor(0.7 + 0.1);
    EXPECT_TRUE(target) << "dying";
    h.runFor(0.7);
    EXPECT_FALSE(target);

    h.call("Gunner", "zWolfFire_Creep.Shot2");
    // The fireball has at most 4 units to cover at 10 units/s, so it arrives within 0.4 s, and it
    // is still fading when it is looked up below.
    h.runFor(0.5);
    EXPECT_EQ(boss().HP, 5);
    auto balls = h.engine.findComponents<zBossWolf_Bullet>();
    ASSERT_EQ(balls.size(), 1u);
    // The collider goes off at the hit, so one fireball costs exactly one hit point even though it
    // flies on through the boss while it fades.
    EXPECT_FALSE(balls[0]->entity().getComponent<vl::CircleCollider2D>()->enabled());
}

// ---- The boss ----

class WolfBoss : public bosstest::BossTest {
protected:
    void loadWolf(int hp) {
        bosstest::BossOptions o;
        // The number of hit points decides which handler a strike reaches: with 1 the first strike
        // is the death, with more it is a hurt.
        o.bossFields = {{"HP", hp}};
        json ents = bosstest::bossScene(o);
        // The general boss scene is reused, and the component list of its "Boss" entity is
        // replaced as a whole, so nothing that was listed there before remains beside zBossWolf.
        for (auto& e : ents)
            if (e["name"] == "Boss")
                e["components"] = {{{"type", "zBossWolf"},
                                    {"_winArea", "prefab_WinAreaNextCircle"},
                                    {"sound_Hurt", "boss_hurt"},
                                    {"sound_Dead", "boss_dead"},
                                    {"sound_Scream", "boss_wolf_howl"}}};
        load({}, ents);
    }
    // Clip names in the order they were played since the last clearRecord(). Tests compare the
    // whole list, so an additional sound fails them as surely as a missing one.
    std::vector<std::string> clips() {
        std::vector<std::string> out;
        for (auto& p : h.engine.subsystem<vl::Audio>()->played()) out.push_back(p.clip);
        return out;
    }
};

TEST_F(WolfBoss, IntroductionThenAHurtPlaysOnlyTheHurtSound) {
    loadWolf(3);
    EXPECT_EQ(h.get(hitPath(), "zBoss.hurt"),
              (json{{"handler", "zBossWolf.PlayHurtAnimation"}, {"owner", "Boss"}}));
    EXPECT_TRUE(soul().isLoseControl);
    h.runFor(1.55);
    EXPECT_FALSE(soul().isLoseControl);
    // Drops whatever the introduction played, so the list below holds only the sounds that follow
    // the strike.
    h.engine.subsystem<vl::Audio>()->clearRecord();
    strike();
    // The hurt handler comes with the second bar segment, 0.1 s after the strike, so a check right
    // after strike() would be too early.
    h.runFor(0.2);
    EXPECT_EQ(clips(), std::vector<std::string>{"boss_hurt"});
    EXPECT_EQ(h.find("Boss")->getComponent<zBossWolf>()->hurtCount(), 1);
    EXPECT_TRUE(h.find("Boss"));
    EXPECT_EQ(h.engine.findComponent<zWinAreaNextCircle>(), nullptr);
}

TEST_F(WolfBoss, DeathRemovesTheBossAtTheEndOfTheFrameAndLeavesOneWinArea) {
    loadWolf(1);
    h.runFor(1.6);
    // Moved from its loaded place so that the win area's position proves it is taken from the boss
    // at its death.
    h.find("Boss")->setPosition(vec3(1, 9, 0));
    h.engine.subsystem<vl::Audio>()->clearRecord();
    strike();
    // Frame by frame: the frame that raises dead(true) makes the win area,
    // and the boss is gone by the end of that same frame.
    int frames = 0;
    // The limit of 30 frames, half a second, ends the loop if no win area ever appears. The frame
    // count below then fails instead of the test hanging.
    while (h.engine.findComponents<zWinAreaNextCircle>().empty() && frames < 30) {
        // Looked up before each frame: the boss has to survive every frame up to the one that
        // makes the win area, which shows that both happen in the same frame.
        ASSERT_NE(h.find("Boss"), nullptr) << "gone before its death, frame " << frames;
        h.run(1);
        ++frames;
    }
    EXPECT_NEAR(frames, 6, 1) << "0.1 s between the two segments";
    EXPECT_EQ(h.find("Boss"), nullptr);
    EXPECT_EQ(clips(), std::vector<std::string>{"boss_dead"});
    auto wins = h.engine.findComponents<zWinAreaNextCircle>();
    ASSERT_EQ(wins.size(), 1u);
    EXPECT_TRUE(near(wins[0]->entity().position(), vec3(1, 9, 0)));
    EXPECT_NEAR(wins[0]->entity().eulerAngles().z, 0, 1e-4f);
    EXPECT_EQ(h.engine.findComponent<zWinArea>(), nullptr);
    // Long enough for a delayed win area, such as the tornado boss leaves after 1.75 s, to show up
    // as a second one.
    h.runFor(3);
    EXPECT_EQ(h.engine.findComponents<zWinAreaNextCircle>().size(), 1u);
}

TEST_F(WolfBoss, TheDeadHandlerIgnoresFalseAndWorksOutsideAFrameToo) {
    loadWolf(6);
    h.find("Boss")->getComponent<zBossWolf>()->PlayDeadAnimation(false);
    h.run(1);
    EXPECT_NE(h.find("Boss"), nullptr);
    EXPECT_EQ(h.engine.findComponent<zWinAreaNextCircle>(), nullptr);
    // Called between frames, with no strike and all six hit points left, so the handler itself
    // must remove the boss and leave the win area, without relying on the core's state.
    h.find("Boss")->getComponent<zBossWolf>()->PlayDeadAnimation(true);  // gone at once here
    h.run(1);
    EXPECT_EQ(h.find("Boss"), nullptr);
    EXPECT_EQ(h.engine.findComponents<zWinAreaNextCircle>().size(), 1u);
}

}  // namespace

namespace {

// The arena as shipped: a breath lured through a guard burns it and opens
// its lane, and the corner creep's fireballs then cost the boss hit points.
TEST(WolfArenaScene, ABreathThroughAGuardOpensItsLaneToTheBoss) {
    Harness h;
    ASSERT_TRUE(h.load("Boss_1_14"));
    h.runFor(1.6);
    vl::Entity* soul = h.find("Player");
    soul->getComponent<zPlayer>()->isTestMode = true;
    const vec3 fire = h.find("FireHead")->position();
    const vec3 guard = h.find("Creeps/GuardLeft")->position();
    // A point 35% of the way from the fire head to the guard lies on the line between them, so a
    // breath aimed at the soul carries on into the guard.
    const vec3 spot = fire + (guard - fire) * 0.35f;
    auto* body = soul->getComponent<vl::Rigidbody2D>();
    // Wait in the spot until the head starts a breath, then leave the line.
    for (int i = 0; i < 60 * 4 && !h.get("FireHead", "zBossWolfFire.isAttack").get<bool>(); ++i) {
        // The soul is put back and stopped before every frame, so it cannot drift off the line
        // while the head gets ready. The wait is capped at four seconds.
        soul->setPosition(spot);
        body->setVelocity({0, 0});
        h.run(1);
    }
    // The loop also ends when its time runs out, so this tells a breath that started from one that
    // never came.
    ASSERT_TRUE(h.get("FireHead", "zBossWolfFire.isAttack").get<bool>());
    soul->setPosition(vec3(3, -1.2f, 0));
    body->setVelocity({0, 0});
    vl::Ref<vl::Entity> g(h.find("Creeps/GuardLeft"));
    h.runFor(2.5);
    EXPECT_FALSE(g) << "burnt";
    EXPECT_TRUE(h.find("Creeps/CornerLeft")) << "out of the breath's reach";
    EXPECT_TRUE(h.find("Creeps/GuardRight"));
    const int hp = zBoss::instance->HP;
    // The breath that burnt the guard has not hurt the boss, so any loss after this point comes
    // later, once the lane is open.
    EXPECT_EQ(hp, 6);
    h.runFor(4.5);
    EXPECT_LT(zBoss::instance->HP, hp) << "the left lane is open";
}

}  // namespace
