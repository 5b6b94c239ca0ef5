// The level tornado and its guardian: the mirror and tilt chain from the
// creature to the tornado's slide, the fixed step per frame tick, the
// lifetime in scaled time, and one attack per zone entry by a live soul.
#include <gtest/gtest.h>

#include <vector>

#include "hazards/zLionTornado.hpp"
#include "hazards/zTornado.hpp"
#include "support/level_fixture.hpp"

using vl::json;
using vl::vec3;

namespace {

class Tornadoes : public leveltest::LevelTest {
protected:
    // The real guardian template, far from the soul, mirrored by `sx` and tilted by `deg`.
    void loadLion(float sx, float deg = 0) {
        load({}, json::array({json{{"template", "prefab_LionTornado"},
                                   {"name", "Lion"},
                                   {"position", {10, 40}},
                                   {"rotation", deg},
                                   {"scale", {sx, 1}}}}));
    }
    zLionTornado& lion() { return *h.find("Lion")->getComponent<zLionTornado>(); }
    std::vector<zTornado*> tornadoes() { return h.engine.findComponents<zTornado>(); }
    void enter() { lion().OnTriggerEnter(*h.find("Soul")->getComponent<vl::Collider>()); }
};

struct Chain {
    float sx, deg;
    vec3 scale;
    vec3 step;  // per frame tick
};

class DirectionChain : public Tornadoes, public ::testing::WithParamInterface<Chain> {};

TEST_P(DirectionChain, TornadoTakesTheCreaturesMirrorAndTiltAndSlidesPointFourPerTick) {
    const Chain c = GetParam();
    loadLion(c.sx, c.deg);
    lion().InitTornado();
    ASSERT_EQ(tornadoes().size(), 1u);
    vl::Entity& t = tornadoes()[0]->entity();
    EXPECT_LT(glm::length(t.localScale() - c.scale), 1e-5f);
    EXPECT_LT(glm::length(t.position() - h.find("Lion/Mouth")->position()), 1e-4f);
    h.run(1);                                 // starts
    for (double dt : {1.0 / 60, 1.0 / 20}) {  // whatever the frame time
        const vec3 before = t.position();
        h.run(1, dt);
        EXPECT_LT(glm::length(t.position() - before - c.step), 1e-4f) << "dt " << dt;
    }
}

INSTANTIATE_TEST_SUITE_P(Creatures, DirectionChain,
                         ::testing::Values(Chain{-1, 0, {-0.7f, 0.7f, 0.7f}, {-0.4f, 0, 0}},
                                           Chain{1, 0, {0.7f, 0.7f, 0.7f}, {0.4f, 0, 0}},
                                           Chain{1, 90, {0.7f, 0.7f, 0.7f}, {0, 0.4f, 0}},
                                           Chain{-1, 90, {-0.7f, 0.7f, 0.7f}, {0, -0.4f, 0}}));

TEST_F(Tornadoes, LifetimeRunsInScaledTimeWhileTheSlideDoesNot) {
    loadLion(1);
    lion().InitTornado();
    vl::Ref<vl::Entity> t(&tornadoes()[0]->entity());
    h.run(1);
    h.engine.time.setTimeScale(0);
    const float x = t->position().x;
    h.run(120);
    ASSERT_TRUE(t);
    EXPECT_NEAR(t->position().x - x, 120 * 0.4f, 1e-2f);
    h.engine.time.setTimeScale(1);
    h.runFor(0.95);
    EXPECT_TRUE(t);
    h.runFor(0.1);
    EXPECT_FALSE(t);
}

TEST_F(Tornadoes, OneAttackPerEntryWithinItsTimeAndNoneOnADeadSoul) {
    loadLion(1);
    enter();
    h.runFor(1.0);
    ASSERT_EQ(tornadoes().size(), 1u);  // the animation's event made it
    enter();                            // 1.0 s after the first: ignored
    h.runFor(0.45);
    EXPECT_EQ(h.get("Lion", "zLionTornado.isAttack"), true);
    h.runFor(0.1);
    EXPECT_EQ(h.get("Lion", "zLionTornado.isAttack"), false);
    h.runFor(1.0);
    EXPECT_TRUE(tornadoes().empty());  // each lives 1 s
    // Entering while dead starts nothing.
    soul().isDead = true;
    enter();
    EXPECT_EQ(h.get("Lion", "zLionTornado.isAttack"), false);
    soul().isDead = false;
    // Anything but the soul starts nothing; the soul again does.
    lion().OnTriggerEnter(*h.find("Lion")->getComponent<vl::Collider>());
    EXPECT_EQ(h.get("Lion", "zLionTornado.isAttack"), false);
    enter();
    EXPECT_EQ(h.get("Lion", "zLionTornado.isAttack"), true);
    h.runFor(0.6);
    EXPECT_EQ(tornadoes().size(), 1u);
}

}  // namespace
