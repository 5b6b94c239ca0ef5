// The level camera: the start snap onto the soul, then a fixed fraction of
// the gap per late tick.
#include <gtest/gtest.h>

#include "level/zPlayer.hpp"
#include "level/zSmoothCameraFollow.hpp"
#include "platform/engine.hpp"
#include "support/harness.hpp"

namespace {

using vl::vec3;

// The camera only needs the soul's transform: the stand-in soul is a zPlayer
// on an inactive entity, so none of the soul's own behaviour runs.
class CameraFollow : public ::testing::Test {
protected:
    void start(const std::string& cameraFields = "") {
        ASSERT_TRUE(h.loadText(R"({ "entities": [
          { "name": "Camera", "position": [40, -7, 3],
            "components": [ { "type": "zSmoothCameraFollow", "offSet": [5, 5, 5])" +
                               cameraFields + R"( } ] } ]})"));
        soul = h.engine.createEntity("Soul");
        soul->setActive(false);
        zPlayer::instance.claim(soul->addComponent<zPlayer>());
        soul->setPosition(vec3(2, 3, 1));
        camera = h.find("Camera");
        follow = camera->getComponent<zSmoothCameraFollow>();
    }
    void TearDown() override { zPlayer::instance.reset(); }
    vltest::Harness h;
    vl::Entity* soul = nullptr;
    vl::Entity* camera = nullptr;
    zSmoothCameraFollow* follow = nullptr;
};

void expectNear(const vec3& a, const vec3& b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

TEST_F(CameraFollow, SnapsOntoTheSoulAtStartWhateverTheSceneSets) {
    start();
    h.run(1);
    EXPECT_EQ(follow->target.get(), soul);
    expectNear(camera->position(), vec3(2, 3, -9));
    expectNear(follow->offSet, vec3(0, 0, -10));
    EXPECT_FLOAT_EQ(follow->smoothSpeed, 0.035f);
}

TEST_F(CameraFollow, ClosesThreeAndAHalfPercentOfTheGapEachLateTick) {
    start();
    h.run(1);
    soul->setPosition(vec3(2, 13, 1));  // the soul jumps 10 units up
    h.run(1);
    expectNear(camera->position(), vec3(2, 3.35f, -9));
    h.run(19);
    EXPECT_NEAR(camera->position().y, 3 + 10 * (1 - std::pow(0.965f, 20.0f)), 1e-3);  // about 5.1
    EXPECT_NEAR(camera->position().y - 3, 5.1f, 0.05f);
    h.run(600);
    EXPECT_LE(camera->position().y, 13.0f);  // never overshoots
    expectNear(camera->position(), vec3(2, 13, -9), 1e-3f);
    soul->setPosition(vec3(-4, 13, 3));  // all three coordinates follow
    h.run(1);
    expectNear(camera->position(), vec3(2 - 6 * 0.035f, 13, -9 + 2 * 0.035f));
}

TEST_F(CameraFollow, SmoothSpeedOneLocksOnZeroNeverMovesAndOthersAreClamped) {
    struct Case {
        float speed;
        float expectedY;  // after the soul moves 10 up and one late tick
    } cases[] = {{1.0f, 13}, {0.0f, 3}, {2.5f, 13}, {-1.0f, 3}};
    for (const Case& c : cases) {
        start(", \"smoothSpeed\": " + std::to_string(c.speed));
        h.run(1);
        soul->setPosition(vec3(2, 13, 1));
        h.run(3);
        EXPECT_NEAR(camera->position().y, c.expectedY, 1e-4) << "smoothSpeed " << c.speed;
    }
}

TEST(CameraFollowNoSoul, WithoutASoulTheCameraStaysWhereItIs) {
    vltest::Harness h;
    zPlayer::instance.reset();
    ASSERT_TRUE(h.loadText(R"({ "entities": [ { "name": "Camera", "position": [1, 2, -10],
        "components": [ { "type": "zSmoothCameraFollow" } ] } ]})"));
    h.run(5);
    expectNear(h.find("Camera")->position(), vec3(1, 2, -10));
}

}  // namespace
