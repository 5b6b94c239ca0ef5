// The tweening facility.
#include <gtest/gtest.h>

#include "support/harness.hpp"

using vl::vec3;
using vltest::Harness;

namespace {

TEST(Tweens, MoveLandsExactlyAndCompletesOnce) {
    Harness h;
    auto* e = h.engine.createEntity("E");
    int done = 0;
    h.engine.tweens.move(e, vec3(3, 4, 0), 1.0f).onComplete([&] { ++done; });
    h.runFor(0.5);
    // OutQuad at half time gives 1 - 0.5 * 0.5 = 0.75, so x is about 2.25 of 3.
    EXPECT_GT(e->position().x, 1.5f);  // OutQuad: past halfway at half time
    EXPECT_LT(e->position().x, 3.0f);
    h.runFor(0.6);
    // Compared exactly: the tween must end on the target value itself. The extra frames after this
    // would show a second completion.
    EXPECT_EQ(e->position(), vec3(3, 4, 0));
    h.run(5);
    EXPECT_EQ(done, 1);
}

TEST(Tweens, RotationGoesTheShortWay) {
    Harness h;
    auto* e = h.engine.createEntity("E");
    e->setEulerAngles(vec3(0, 0, 10));
    // From 10 to 350 the short way is 20 degrees down through 0, the long way 340 degrees up with
    // its middle at 180.
    h.engine.tweens.rotate(e, vec3(0, 0, 350), 1.0f).setEase(vl::Ease::Linear);
    h.runFor(0.5);
    EXPECT_NEAR(e->eulerAngles().z, 0.0f, 0.6f);  // via 0, not via 180
    h.runFor(0.6);
    EXPECT_NEAR(e->eulerAngles().z, 350.0f, 1e-3f);
}

TEST(Tweens, SequenceRunsInOrderWithCallbacks) {
    Harness h;
    auto* e = h.engine.createEntity("E");
    std::vector<std::string> steps;
    auto seq = h.engine.tweens.sequence();
    // On the sequence's clock the first move ends at 0.5 s, where the callback runs, the pause
    // ends at 1.0 s and the second move at 1.5 s.
    seq.append(h.engine.tweens.move(e, vec3(1, 0, 0), 0.5f))
        .appendCallback([&] { steps.push_back("a@" + std::to_string(e->position().x)); })
        .appendInterval(0.5f)
        .append(h.engine.tweens.move(e, vec3(1, 2, 0), 0.5f))
        .onComplete([&] { steps.push_back("done"); });
    h.runFor(1.0);
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0], "a@1.000000");
    // At 1.0 s the second move is just due, so a tiny step is tolerated.
    EXPECT_NEAR(glm::distance(e->position(), vec3(1, 0, 0)), 0, 1e-4);
    h.runFor(0.6);
    EXPECT_EQ(e->position(), vec3(1, 2, 0));
    EXPECT_EQ(steps.back(), "done");
}

TEST(Tweens, DestroyedTargetEndsQuietly) {
    Harness h;
    auto* e = h.engine.createEntity("E");
    bool done = false;
    auto t = h.engine.tweens.move(e, vec3(5, 0, 0), 1.0f).onComplete([&] { done = true; });
    h.run(3);
    // Destroyed a few frames into the move, while the tween still refers to it.
    e->destroy();
    h.runFor(2);
    EXPECT_FALSE(done);
    EXPECT_FALSE(t.active());
    EXPECT_EQ(h.engine.tweens.activeCount(), 0u);
    EXPECT_EQ(h.engine.log.errorCount(), 0u);
}

TEST(Tweens, ShakeReturnsHomeAndStaysWithinStrength) {
    Harness h;
    auto* cam = h.engine.createEntity("Cam");
    cam->setPosition(vec3(2, 3, -10));
    h.engine.tweens.shakePosition(cam, 0.5f, vec3(0.4f, 0.4f, 0), 20, 90, true);
    float maxOff = 0;
    for (int i = 0; i < 30; ++i) {
        h.run(1);
        maxOff = std::max(maxOff, glm::length(cam->position() - vec3(2, 3, -10)));
    }
    EXPECT_GT(maxOff, 0.05f);
    // Each of x and y may be off by 0.4, so the diagonal reaches 0.4 times the root of 2, about
    // 0.566; 1.42 rounds that up.
    EXPECT_LE(maxOff, 0.4f * 1.42f);
    EXPECT_EQ(cam->position(), vec3(2, 3, -10));
}

}  // namespace
