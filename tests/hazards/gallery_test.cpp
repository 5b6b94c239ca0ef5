// The hazard gallery: a soul steered (through its own inputs) into each
// deadly part of each template dies by the soul's contact rules, as does one
// waiting in a shooter's line of fire; the door blocks it until the key is
// taken.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "level/zPlayer.hpp"
#include "platform/particles.hpp"
#include "platform/physics.hpp"
#include "support/harness.hpp"

using vl::vec3;
using vltest::Harness;

namespace {

const std::string kGallery = std::string(VORLANTH_TEST_SCENES) + "/hazard_gallery.json";

struct Gallery : ::testing::Test {
    Harness h;
    zPlayer* soul = nullptr;
    vl::Entity* body = nullptr;
    void SetUp() override {
        ASSERT_TRUE(h.engine.scenes.loadFile(kGallery)) << h.engine.scenes.lastError();
        h.run(1);
        ASSERT_NE(h.find("Player"), nullptr);
        soul = h.find("Player")->getComponent<zPlayer>();
        body = h.find("Player");
    }
    // Steers the soul at `part` from 1.2 units under it with the left and
    // right inputs, starting over from under it when it has climbed past.
    // Returns the frames it took the soul to die, or -1.
    int steerInto(vl::Entity* part, int maxFrames = 600) {
        body->setPosition(part->position() - vec3(0, 1.2f, 0));
        for (int f = 0; f < maxFrames; ++f) {
            if (soul->isDead) return f;
            const vec3 d = part->position() - body->position();
            soul->isMoveLeft = d.x < 0.1f;
            soul->isMoveRight = d.x > -0.1f;
            if (d.y < -1.5f) body->setPosition(part->position() - vec3(0, 1.2f, 0));
            h.run(1);
        }
        return soul->isDead ? maxFrames : -1;
    }
    std::string message() { return h.get("HUD/Canvas/Message", "Text.text").get<std::string>(); }
    // The first message shown within `seconds`.
    std::string nextMessage(double seconds) {
        for (int f = 0; f < seconds * 60; ++f) {
            h.run(1);
            if (!message().empty()) return message();
        }
        return {};
    }
};

struct Part {
    const char* path;
    bool counted;  // through the soul's "Enemy" rule, which counts the death
};

class GalleryDeadlyParts : public Gallery, public ::testing::WithParamInterface<Part> {};

TEST_P(GalleryDeadlyParts, SoulSteeredIntoItDies) {
    const Part& p = GetParam();
    vl::Entity* part = h.find(p.path);
    ASSERT_NE(part, nullptr) << p.path;
    EXPECT_GE(steerInto(part), 0) << p.path;
    EXPECT_TRUE(soul->isDead) << p.path;
    EXPECT_EQ(soul->deathCount, p.counted ? 1 : 0) << p.path;
}

INSTANTIATE_TEST_SUITE_P(
    Templates, GalleryDeadlyParts,
    ::testing::Values(Part{"RockFall/Rock", true}, Part{"DoubleRockFall/Top", true},
                      Part{"DoubleRockFall/Bot", true}, Part{"TrapRock/Rock", false},
                      Part{"Saw/Blade", true}, Part{"SawCircle/Blade", true},
                      Part{"SawMachine/Arm/Blade", true}, Part{"RockFallSaw/Block", true},
                      Part{"RockFallSaw/Saw", true}, Part{"VenusFlyTrap/Head", true},
                      Part{"WolfGrass/Head", true}, Part{"WolfGrassMirrored/Head", true},
                      Part{"HypnosicFlower/Body", true}, Part{"WolfFire/Body", true},
                      Part{"WolfFireMirrored/Body", true}),
    [](const auto& info) {
        std::string n = info.param.path;
        for (char& c : n)
            if (c == '/') c = '_';
        return n;
    });

struct Line {
    const char* shooter;
    vec3 offset;  // where the soul waits, from the shooter
};

class GalleryShots : public Gallery, public ::testing::WithParamInterface<Line> {};

// A soul waiting still in a shooter's line of fire is killed by a shot
// within one firing period (and the shooter's first delay).
TEST_P(GalleryShots, ASoulInTheLineOfFireIsShot) {
    const Line& l = GetParam();
    vl::Entity* shooter = h.find(l.shooter);
    ASSERT_NE(shooter, nullptr) << l.shooter;
    body->setPosition(shooter->position() + l.offset);
    h.runFor(3.6);
    EXPECT_TRUE(soul->isDead) << l.shooter;
    EXPECT_EQ(soul->deathCount, 1) << l.shooter;
}

INSTANTIATE_TEST_SUITE_P(Shooters, GalleryShots,
                         ::testing::Values(Line{"HypnosicFlower", {0, 3, 0}},
                                           Line{"HypnosicFlowerLeft", {-3, 0, 0}},
                                           Line{"WolfFire", {-3, 0, 0}},
                                           Line{"WolfFireMirrored", {3, 0, 0}}),
                         [](const auto& info) { return std::string(info.param.shooter); });

TEST_F(Gallery, DoorBlocksTheSoulUntilItsKeyIsTaken) {
    vl::Entity* door = h.find("Door");
    const vec3 doorAt = door->position();
    // Climb into the locked door: it holds and asks for the key.
    body->setPosition(doorAt - vec3(0, 2, 0));
    soul->isMoveLeft = soul->isMoveRight = true;
    EXPECT_EQ(nextMessage(1.5), "找到打开这扇门的钥匙！");
    h.runFor(1.5);  // pressing on; the message has gone by now
    EXPECT_EQ(message(), "");
    EXPECT_LT(body->position().y, doorAt.y - 1.0f) << "the door is solid";
    ASSERT_NE(h.find("Door"), nullptr);
    // Through the key.
    body->setPosition(h.find("Key")->position() - vec3(0, 1, 0));
    EXPECT_EQ(nextMessage(0.6), "回到门口。");
    h.run(1);
    EXPECT_EQ(h.find("Key"), nullptr);
    h.runFor(1.1);
    // Back to the door, which now opens.
    body->setPosition(doorAt - vec3(0, 2, 0));
    EXPECT_EQ(nextMessage(1.0), "干得好!!!");
    h.run(1);
    EXPECT_EQ(h.find("Door"), nullptr);
    EXPECT_FALSE(soul->isDead);
}

TEST_F(Gallery, GuardianFacingLeftBlowsTheSoulInItsZoneToTheLeft) {
    body->setPosition({4.5f, -12.4f, 0});  // in front of the creature's mouth
    body->getComponent<vl::Rigidbody2D>()->setVelocity({0, 0});
    bool blown = false;
    for (int f = 0; f < 90 && !blown; ++f) {
        h.run(1);
        blown = soul->isLoseControl && body->getComponent<vl::Rigidbody2D>()->velocity().x < -10;
    }
    EXPECT_TRUE(blown);
    EXPECT_FALSE(soul->isDead);
    h.runFor(1.2);  // the tornado is gone by its own timer
    int tornadoes = 0;
    h.engine.forEachEntity([&](vl::Entity& e) { tornadoes += e.name() == "Tornado"; });
    EXPECT_EQ(tornadoes, 0);
}

TEST_F(Gallery, OpenDoorOpensOnTheFirstTouch) {
    body->setPosition(h.find("OpenDoor")->position() - vec3(0, 2, 0));
    soul->isMoveLeft = soul->isMoveRight = true;
    h.runFor(1.0);
    EXPECT_EQ(h.find("OpenDoor"), nullptr);
    EXPECT_NE(h.find("Door"), nullptr);
}

TEST_F(Gallery, SoulBrushingARopeSwingsItAndClimbsOnUnhurt) {
    vl::Entity* end = h.find("Rope/End");
    const float restX = end->position().x;
    body->setPosition(vec3(restX + 0.25f, end->position().y - 1.5f, 0));
    soul->isMoveLeft = soul->isMoveRight = true;
    float swing = 0;
    bool passed = false;
    for (int f = 0; f < 90; ++f) {  // 1.5 s: 4.5 units of climbing at most
        h.run(1);
        swing = std::max(swing, std::abs(end->position().x - restX));
        if (body->position().y > end->position().y + 2.5f) passed = true;
    }
    EXPECT_GT(swing, 0.1f) << "the rope gives way";
    EXPECT_TRUE(passed) << "the soul is hardly slowed";
    EXPECT_FALSE(soul->isDead);
    EXPECT_NEAR(body->position().x, restX + 0.25f, 0.3f);
}

TEST_F(Gallery, HiddenAlcoveShowsWhileTheViewZoneCoversIt) {
    EXPECT_TRUE(h.find("Occlusion/Content")->activeSelf());
    EXPECT_FALSE(h.find("OcclusionHidden/Content")->activeSelf());
    h.find("FurnitureView")->setPosition(h.find("OcclusionHidden")->position());
    h.run(2);
    EXPECT_FALSE(h.find("Occlusion/Content")->activeSelf());
    EXPECT_TRUE(h.find("OcclusionHidden/Content")->activeSelf());
}

TEST_F(Gallery, HeadWatchesTheSoulInItsZone) {
    const vec3 head = h.find("LookHead/Head")->position();
    body->setPosition(head + vec3(-3, 0, 0));
    h.run(3);
    EXPECT_NEAR(h.find("LookHead/Head")->eulerAngles().z, 90, 0.5f);
    body->setPosition(head + vec3(0, 3, 0));
    h.run(3);
    EXPECT_NEAR(std::remainder(h.find("LookHead/Head")->eulerAngles().z, 360.0f), 0, 0.5f);
}

TEST_F(Gallery, UnscaledSparklePlaysOnWhileTimeIsFrozen) {
    h.engine.time.setTimeScale(0);
    auto* ps = h.find("PS_UnScaled")->getComponent<vl::ParticleSystem>();
    ps->clear();
    h.run(30);
    EXPECT_GE(ps->particleCount(), 5u);
    h.engine.time.setTimeScale(1);
}

}  // namespace
