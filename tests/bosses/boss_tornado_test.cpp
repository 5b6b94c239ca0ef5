// The tornado boss: its introduction's timings, the volleys' directions
// (aimed once per volley; wider from the third hit), the hurt ring, the
// straight and homing tornadoes (bounce, lifetime, the double time-scale
// factor) and the clean-up at its death.
#include <gtest/gtest.h>

#include <cmath>
#include <glm/geometric.hpp>
#include <vector>

#include "bosses/boss_fixture.hpp"
#include "bosses/zBossTornado.hpp"
#include "bosses/zBossTornado_Attack1.hpp"
#include "bosses/zBossTornado_Attack2.hpp"
#include "bosses/zCameraBoss.hpp"
#include "level/zWinArea.hpp"

using bosstest::BossOptions;
using vl::json;
using vl::vec3;

namespace {

using vltest::kFrame;

// Each test loads the scene itself, usually through one of the helpers below, because the
// accessors look entities up by name and dereference the result unchecked. Before a load, tb()
// would go through a null pointer.
class TornadoBoss : public bosstest::BossTest {
protected:
    void loadTornadoBoss(json fields = json::object()) {
        useTornadoBoss();
        BossOptions o;
        o.tornadoBoss = true;
        o.tornadoFields = std::move(fields);
        loadBoss(o);
    }
    // The introduction played out, the attack loop not started: the test starts volleys itself.
    void loadQuiet() {
        // A first attack at 100 s lies beyond the few seconds these tests run, so every volley
        // comes from an explicit reCallAttackAction or PlayHurtAction call.
        loadTornadoBoss({{"timeStartAttack", 100}});
        // 1.6 s passes the 1.5 s at which the soul is released, so the introduction's hold on soul
        // and camera is over.
        h.runFor(1.6);
        ASSERT_TRUE(straight().empty());
    }
    zBossTornado& tb() { return *h.find("Boss")->getComponent<zBossTornado>(); }
    std::vector<zBossTornado_Attack1*> straight() {
        return h.engine.findComponents<zBossTornado_Attack1>();
    }
    std::vector<zBossTornado_Attack2*> homing() {
        return h.engine.findComponents<zBossTornado_Attack2>();
    }
    // Directions (unit length once started) of the straight tornadoes made since `from`.
    std::vector<vec3> directionsFrom(std::size_t from) {
        std::vector<vec3> out;
        auto all = straight();
        // `from` is a count taken earlier with straight().size() and is used as an index. That
        // works only while no older tornado has expired in between, since a removal would shift
        // the later ones down.
        for (std::size_t i = from; i < all.size(); ++i)
            out.push_back(bosses::unitOrZero(all[i]->direction));
        return out;
    }
    // Zeroing the velocity keeps the soul on the spot it was put on, so the aim worked out from it
    // stays exact through the following frames.
    void placeSoul(vec3 p) {
        h.find("Soul")->setPosition(p);
        body().setVelocity({0, 0});
        soul().isTestMode = true;  // the tornadoes are not under test here
    }
};

// Degrees count counter-clockwise from straight up, so 30 gives (-0.5, 0.87), to the left, and -30
// the mirror image on the right.
vec3 dirAt(float deg) {
    return {-std::sin(glm::radians(deg)), std::cos(glm::radians(deg)), 0};
}  // from straight up

void expectDirs(const std::vector<vec3>& got, const std::vector<vec3>& want, const char* what) {
    // A fatal assertion leaves only this helper. It keeps the loop from indexing past a shorter
    // list, while the calling test carries on.
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t i = 0; i < got.size(); ++i)
        EXPECT_LT(glm::length(got[i] - want[i]), 1e-4f)
            << what << " #" << i << " got " << got[i].x << "," << got[i].y;
}

TEST_F(TornadoBoss, IntroductionHoldsTheSoul1_5sShakesFrom1sThenTheFirstVolleyAt2s) {
    loadTornadoBoss();
    auto& cam = *h.find("Rig")->getComponent<zCameraBoss>();
    EXPECT_EQ(h.get(hitPath(), "zBoss.hurt"),
              (json{{"handler", "zBossTornado.PlayHurtAction"}, {"owner", "Boss"}}));
    EXPECT_TRUE(soul().isLoseControl);
    EXPECT_EQ(cam.target.get(), h.find("Boss"));
    // Taken before the first frame, so any later difference from it is the shake.
    const vec3 camRest = h.find("Rig/Cam")->localPosition();
    bool shookBefore1 = false, shookAfter1 = false, fillBefore05 = false;
    double releasedAt = -1, firstVolleyAt = -1;
    // 2.2 s is long enough to see the first wave at 2 s and ends before the second, due half a
    // second later.
    while (h.engine.time.time() < 2.2) {
        h.run(1);
        const double t = h.engine.time.time();
        const bool moved = h.find("Rig/Cam")->localPosition() != camRest;
        if (t < 1.0 - 1e-6) shookBefore1 |= moved;
        // The span from 1.0 to 1.05 s belongs to neither check, so a shake that starts a frame
        // late fails nothing.
        if (t > 1.05 && t < 1.5) shookAfter1 |= moved;
        if (t < 0.5 - 1e-6) fillBefore05 |= boss().childsHP[0]->currentState() == "HP_Fill";
        if (releasedAt < 0 && !soul().isLoseControl) releasedAt = t;
        if (firstVolleyAt < 0 && !straight().empty()) firstVolleyAt = t;
    }
    EXPECT_FALSE(shookBefore1);
    EXPECT_TRUE(shookAfter1);
    EXPECT_FALSE(fillBefore05);
    EXPECT_NE(boss().childsHP[0]->currentState(), "Empty");
    EXPECT_TRUE(h.logged("device: vibrate 300 ms"));
    // Times are sampled once per frame, so an event can be seen up to one frame after it is due.
    EXPECT_NEAR(releasedAt, 1.5, kFrame + 1e-6);
    EXPECT_EQ(cam.target.get(), h.find("Soul"));
    EXPECT_NEAR(firstVolleyAt, 2.0, kFrame + 1e-6);
}

// The player's vibration and screen-shake settings reach the introduction:
// with shake off (reduced motion) the camera stays still, with vibration off
// the phone does, and the rest of the introduction keeps its timing.
TEST_F(TornadoBoss, IntroductionHonoursTheVibrationAndScreenShakeSettings) {
    struct Case {
        bool vibration, shake;
    };
    for (const Case c : {Case{false, true}, Case{true, false}, Case{false, false}}) {
        SCOPED_TRACE(std::string("vibration ") + (c.vibration ? "on" : "off") + ", shake " +
                     (c.shake ? "on" : "off"));
        h.engine.settings.set(vl::setting::kVibration, c.vibration);
        h.engine.settings.set(vl::setting::kScreenShake, c.shake);
        // Without this, the line logged by the second case, which vibrates, would still be found
        // in the third, which must not.
        h.engine.log.clear();
        loadTornadoBoss();
        // The same engine serves all three cases, so times are measured from this load and not
        // from the clock's zero.
        const double start = h.engine.time.time();
        const vec3 camRest = h.find("Rig/Cam")->localPosition();
        bool shook = false;
        double releasedAt = -1;
        while (h.engine.time.time() - start < 2.2) {
            h.run(1);
            shook |= h.find("Rig/Cam")->localPosition() != camRest;
            if (releasedAt < 0 && !soul().isLoseControl) releasedAt = h.engine.time.time() - start;
        }
        EXPECT_EQ(shook, c.shake);
        EXPECT_EQ(h.logged("device: vibrate 300 ms"), c.vibration);
        EXPECT_NEAR(releasedAt, 1.5, 2 * kFrame + 1e-6);
    }
}

TEST_F(TornadoBoss, SoulStraightAboveAttack1AimsUpAndThirtyDegreesEitherSide) {
    loadQuiet();
    placeSoul({0, 12, 0});  // boss at (0, 8)
    // The first wave is made inside this call, so it can be checked before any frame runs. The
    // next two follow at 0.5 and 1.0 s, and a new volley at 1.5 s.
    tb().reCallAttackAction();
    expectDirs(directionsFrom(0), {dirAt(0)}, "wave 1");
    placeSoul({3, 8, 0});  // moving does not re-aim the volley
    h.runFor(0.5);
    expectDirs(directionsFrom(1), {dirAt(30), dirAt(-30)}, "wave 2");
    h.runFor(0.5);
    expectDirs(directionsFrom(3), {dirAt(0)}, "wave 3");
    h.runFor(0.5);  // next volley: aimed anew (soul now to the right)
    // From the boss at (0, 8) to the soul at (3, 8) is (3, 0), which gives (1, 0) at unit length.
    expectDirs(directionsFrom(4), {{1, 0, 0}}, "next volley");
}

TEST_F(TornadoBoss, FromTheThirdHitVolleysEndWithThreeAtZeroAndSixty) {
    loadQuiet();
    placeSoul({0, 12, 0});
    for (int hit = 1; hit <= 3; ++hit) {
        tb().PlayHurtAction(true);
        h.run(1);
        // Counted after the ring's five straight tornadoes exist, so only the volley that follows
        // is compared.
        const std::size_t n = straight().size();
        // The volley's waves come 0.5, 1.0 and 1.5 s after the ring and the next volley at 2.0 s,
        // so 1.55 s catches exactly one. Three rounds take about 4.7 s, under the five-second
        // lifetime, so no tornado expires and the index `n` stays valid.
        h.runFor(0.5 + 1.0 + 0.05);  // the ring's pause, then a whole volley
        const std::vector<vec3> dirs = directionsFrom(n);
        if (hit < 3)
            expectDirs(dirs, {dirAt(0), dirAt(30), dirAt(-30), dirAt(0)}, "Attack1");
        else
            expectDirs(dirs, {dirAt(0), dirAt(30), dirAt(-30), dirAt(0), dirAt(60), dirAt(-60)},
                       "Attack2");
    }
    EXPECT_EQ(tb().hurtCount(), 3);
    EXPECT_EQ(homing().size(), 3u);  // one per ring, none in the volleys
}

TEST_F(TornadoBoss, HurtRingIsOneHomingAndFiveStraightSixtyApartThenTheNextVolley) {
    loadQuiet();
    placeSoul({0, 12, 0});
    tb().reCallAttackAction();
    // The waves at 0 and 0.5 s have fired by now, one tornado and then two, which makes the three
    // asserted below.
    h.runFor(0.6);  // into the volley's second wave
    const std::size_t before = straight().size();
    ASSERT_EQ(before, 3u);
    tb().PlayHurtAction(false);  // false does nothing
    EXPECT_EQ(tb().hurtCount(), 0);
    tb().PlayHurtAction(true);
    ASSERT_EQ(homing().size(), 1u);
    // No frame has run since the hit, so the direction is still the raw offset from boss to soul,
    // (0, 12) - (0, 8) = (0, 4), and not yet unit length.
    EXPECT_LT(glm::length(homing()[0]->direction - vec3(0, 4, 0)), 1e-4f);
    // The homing tornado takes the ring's place at 0 degrees, so the straight ones begin at 60.
    expectDirs(directionsFrom(before), {dirAt(60), dirAt(120), dirAt(180), dirAt(240), dirAt(300)},
               "ring");
    // The interrupted volley's third wave never comes; the next volley starts 0.5 s after the ring.
    h.runFor(0.45);
    // The interrupted volley's third wave was due 1.0 s after its start, which is 0.4 s after the
    // ring. Waiting 0.45 s therefore proves it was cancelled, before the next volley begins at 0.5
    // s.
    EXPECT_EQ(straight().size(), before + 5);
    h.runFor(0.1);
    EXPECT_EQ(straight().size(), before + 6);
}

TEST_F(TornadoBoss, SoulOnTheBossMakesStillTornadoesThatLiveFiveSeconds) {
    loadQuiet();
    // With the soul exactly on the boss the aim is a zero vector, which has no unit length. The
    // tornado must stand still and not pick up a NaN position.
    placeSoul({0, 8, 0});
    tb().reCallAttackAction();
    ASSERT_EQ(straight().size(), 1u);
    // Later volleys add more tornadoes during the wait, so the first one is followed by a
    // reference, which turns false once its entity is destroyed.
    vl::Ref<vl::Entity> first(&straight()[0]->entity());
    h.runFor(4.9);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->position(), vec3(0, 8, 0));
    h.runFor(0.2);
    EXPECT_FALSE(first);
}

TEST_F(TornadoBoss, DeathDestroysOnlyEnemiesHidesDeflectorsAndLeavesTheWinArea1_75sLater) {
    loadTornadoBoss({{"timeStartAttack", 100}});
    tb().InstantiateTornadoAttack1({1, 0, 0});
    tb().InstantiateTornadoAttack1({-1, 0, 0});
    h.run(1);
    auto t = straight();
    ASSERT_EQ(t.size(), 2u);
    // Sets by hand the tag that a bounce would give, so the clean-up is tested without a
    // deflector.
    t[0]->entity().setTag("Enemy");  // bounced
    vl::Ref<vl::Entity> hot(&t[0]->entity()), cold(&t[1]->entity());
    // Moved away from (0, 8) so that the win area's position shows it is made where the boss
    // stands, not where it was loaded.
    h.find("Boss")->setPosition({1, 9, 0});
    tb().PlayDeadAction(false);
    EXPECT_TRUE(h.find("Deflectors")->activeSelf());
    tb().PlayDeadAction(true);
    EXPECT_FALSE(h.find("Deflectors")->activeSelf());
    h.run(1);
    EXPECT_FALSE(hot);
    EXPECT_TRUE(cold);              // not bounced: survives the clean-up
    EXPECT_FALSE(h.find("Spike"));  // every "Enemy" of the arena goes
    EXPECT_TRUE(h.find("Boss/Body")->activeSelf());
    // With the frame above this makes about 1.72 s since the death, just short of 1.75 s. The next
    // 0.1 s crosses it.
    h.runFor(1.7);
    EXPECT_EQ(h.engine.findComponent<zWinArea>(), nullptr);
    h.runFor(0.1);
    ASSERT_NE(h.engine.findComponent<zWinArea>(), nullptr);
    EXPECT_EQ(h.engine.findComponent<zWinArea>()->entity().position(), vec3(1, 9, 0));
    EXPECT_FALSE(h.find("Boss/Body")->activeSelf());
}

// ---- The tornadoes on their own ----

class BossTornadoes : public TornadoBoss {
protected:
    // The base set-up has to run before the load. The introduction is not played out here, and
    // with the first attack at 100 s only hand-made tornadoes exist.
    void SetUp() override {
        TornadoBoss::SetUp();
        loadTornadoBoss({{"timeStartAttack", 100}});
    }
    // Calls the trigger handler directly, so the two need not overlap and the contact happens
    // exactly when the test wants it.
    void touch(vl::Component& c, const std::string& other) {
        c.OnTriggerEnter(*h.find(other)->getComponent<vl::Collider>());
    }
};

TEST_F(BossTornadoes, BounceTurnsEnemyReflectsAboutTheNormalAndRestartsTheLifetime) {
    tb().InstantiateTornadoAttack1({2, 0, 0});
    h.run(1);
    auto* a = straight()[0];
    EXPECT_EQ(a->direction, vec3(1, 0, 0));  // unit length at start
    h.runFor(3.0);
    // A deflector to the right and below: normal (-1, 1)/sqrt2 from it to the tornado.
    const vec3 at = a->entity().position();
    h.find("Deflectors/D1")->setPosition(at + vec3(0.5f, -0.5f, 0));
    touch(*a, "Deflectors/D1");
    EXPECT_TRUE(a->entity().compareTag("Enemy"));
    // Reflection is d - 2(d.n)n: for d = (1, 0) and n = (-1, 1)/sqrt2, d.n is -1/sqrt2, so (-1, 1)
    // is added and (0, 1) results.
    EXPECT_LT(glm::length(a->direction - vec3(0, 1, 0)), 1e-5f);
    EXPECT_FLOAT_EQ(a->timeCountDownToDestroy, 5.0f);
    // A second bounce 3 s later: lives 5 s from there.
    vl::Ref<vl::Entity> e(&a->entity());
    h.runFor(3.0);
    // A deflector straight above gives the normal (0, -1), which turns the upward flight straight
    // back down.
    h.find("Deflectors/D1")->setPosition(e->position() + vec3(0, 1, 0));
    touch(*a, "Deflectors/D1");
    EXPECT_LT(glm::length(a->direction - vec3(0, -1, 0)), 1e-5f);
    h.runFor(4.9);
    EXPECT_TRUE(e);
    h.runFor(0.2);
    EXPECT_FALSE(e);
}

TEST_F(BossTornadoes, VanishOnTheBossOnlyOnceBounced) {
    tb().InstantiateTornadoAttack1({1, 0, 0});
    tb().InstantiateTornadoAttack2({1, 0, 0});
    h.run(1);
    auto* a = straight()[0];
    auto* b = homing()[0];
    vl::Ref<vl::Entity> ea(&a->entity()), eb(&b->entity());
    touch(*a, hitPath());
    touch(*b, hitPath());
    h.run(1);
    EXPECT_TRUE(ea);
    EXPECT_TRUE(eb);
    for (vl::Component* c : {static_cast<vl::Component*>(a), static_cast<vl::Component*>(b)}) {
        // The order matters: the bounce changes the tag to "Enemy", and only after that does the
        // boss's hit box destroy the tornado.
        touch(*c, "Deflectors/D1");
        touch(*c, hitPath());
    }
    h.run(1);
    EXPECT_FALSE(ea);
    EXPECT_FALSE(eb);
}

struct Scale {
    float timeScale;
    float distance;  // after 60 frames of 1/60 s
};

class TimeScales : public BossTornadoes, public ::testing::WithParamInterface<Scale> {};

TEST_P(TimeScales, StraightTornadoFeelsTheTimeScaleTwice) {
    tb().InstantiateTornadoAttack1({1, 0, 0});
    // The first frame brings the direction to unit length and moves the tornado, so the starting x
    // is read after it.
    h.run(1);
    auto* a = straight()[0];
    const float x0 = a->entity().position().x;
    h.engine.time.setTimeScale(GetParam().timeScale);
    h.run(60);
    h.engine.time.setTimeScale(1);
    EXPECT_NEAR(a->entity().position().x - x0, GetParam().distance, 1e-3f);
}

// The distance is 2.5 units/s times the scale squared over one second: at 0.5 that is 2.5 * 0.25 =
// 0.625, where a single factor would give 1.25.
INSTANTIATE_TEST_SUITE_P(Scales, TimeScales,
                         ::testing::Values(Scale{1, 2.5f}, Scale{0.5f, 0.625f}, Scale{0, 0}));

TEST_F(BossTornadoes, HomingTornadoIsReAimedAtTheSoulEveryTickAndKeepsChasingAfterABounce) {
    placeSoul({0, 0, 0});
    tb().InstantiateTornadoAttack2({1, 0, 0});
    h.run(1);
    auto* b = homing()[0];
    for (vec3 p : {vec3(5, 8, 0), vec3(-5, 8, 0), vec3(0, 20, 0)}) {
        placeSoul(p);
        const vec3 before = b->entity().position();
        h.run(1);
        const vec3 step = b->entity().position() - before;
        // The step must point from where the tornado was to where the soul is now. Right, left and
        // then above leave no room for a direction kept from an earlier frame.
        EXPECT_LT(glm::length(glm::normalize(step) - glm::normalize(p - before)), 1e-3f);
        // The step's length depends only on the speed, 2.5 / 60 or about 0.042 a frame, however
        // far away the soul is.
        EXPECT_NEAR(glm::length(step), 2.5f / 60, 1e-4f);
    }
    touch(*b, "Deflectors/D1");
    EXPECT_TRUE(b->entity().compareTag("Enemy"));
    const vec3 before = b->entity().position();
    h.run(1);
    EXPECT_GT(b->entity().position().y, before.y);  // still toward the soul above
}

}  // namespace
