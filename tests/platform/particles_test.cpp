// Particle systems: emission, bursts, death, frozen-time simulation, space
// and the cap; the line renderer's data.
#include "platform/particles.hpp"

#include <gtest/gtest.h>

#include "support/harness.hpp"

using vl::ParticleSystem;
using vl::vec3;
using vltest::Harness;

namespace {

// Loads a scene with one emitter at (2, 3), advances it by frames or by simulate(), and checks the
// number and state of its particles. Tests pass extra JSON, which must start with a comma because
// it is pasted behind the shared fields; where it repeats speed or lifetime, they rely on the
// later value winning. The returned reference points into the harness's scene, so it must not be
// used after the harness or the entity is gone.
ParticleSystem& loadEmitter(Harness& h, const std::string& fields) {
    EXPECT_TRUE(h.loadText(R"({ "entities": [ { "name": "FX", "position": [2, 3],
      "components": [ { "type": "ParticleSystem", "speed": 2, "lifetime": 0.5 )" +
                           fields + R"( } ] } ]})"));
    return *h.find("FX")->getComponent<ParticleSystem>();
}

TEST(Particles, EmitAtTheirRateStopEmittingOnStopAndDieOut) {
    Harness h;
    auto& ps = loadEmitter(h, R"(, "rate": 60)");
    h.runFor(1.0);
    // 60 per second living half a second: about 30 alive.
    EXPECT_NEAR(static_cast<double>(ps.particleCount()), 30, 2);
    ps.stop();
    EXPECT_FALSE(ps.isEmitting());
    const auto alive = ps.particleCount();
    h.run(1);
    EXPECT_GT(ps.particleCount(), 0u);
    EXPECT_LE(ps.particleCount(), alive);
    // Longer than the 0.5 s lifetime, so even a particle born just before stop() has died.
    h.runFor(0.55);
    EXPECT_EQ(ps.particleCount(), 0u);
    EXPECT_EQ(h.get("FX", "ParticleSystem.isEmitting"), false);
}

TEST(Particles, ABurstComesAtOnceOnPlayAndADurationEndsEmission) {
    Harness h;
    auto& ps = loadEmitter(h, R"(, "rate": 0, "burst": 12, "playOnStart": false)");
    h.run(2);
    EXPECT_EQ(ps.particleCount(), 0u);
    h.call("FX", "ParticleSystem.play");
    // No frame has run since play(), so the burst must come from the call itself, and the
    // particles still sit exactly on the emitter.
    EXPECT_EQ(ps.particleCount(), 12u);
    for (const auto& p : ps.particles()) EXPECT_EQ(p.pos, vec3(2, 3, 0));

    Harness h2;
    auto& timed = loadEmitter(h2, R"(, "rate": 100, "duration": 0.25, "lifetime": 5)");
    h2.runFor(1.0);
    EXPECT_FALSE(timed.isEmitting());
    // 100 per second for 0.25 s makes 25. The lifetime of 5 s outlasts the run, so the count is
    // the number emitted.
    EXPECT_NEAR(static_cast<double>(timed.particleCount()), 25, 2);
}

TEST(Particles, AOneShotBurstRemovesItsEntityOnceItsLastParticleDies) {
    Harness h;
    loadEmitter(
        h, R"(, "rate": 0, "burst": 8, "duration": 0.1, "lifetime": 0.5, "destroyWhenDone": true)");
    // Emission ended at 0.1 s, but the burst lives until about 0.5 s. The second run reaches 0.7
    // s, past both.
    h.runFor(0.3);
    ASSERT_NE(h.find("FX"), nullptr);  // particles still alive
    h.runFor(0.4);
    EXPECT_EQ(h.find("FX"), nullptr);
}

TEST(Particles, SimulateAdvancesWhileTimeIsFrozenWithoutRestarting) {
    Harness h;
    auto& ps = loadEmitter(h, R"(, "rate": 0, "burst": 5, "spread": 0, "lifetime": 1)");
    h.engine.time.setTimeScale(0);
    h.run(10);
    // The burst still appears with time frozen; only movement and ageing wait.
    ASSERT_EQ(ps.particleCount(), 5u);
    EXPECT_EQ(ps.particles()[0].pos, vec3(2, 3, 0)) << "frozen time moves nothing";
    ps.simulate(0.25f);
    // Speed 2 for 0.25 s adds 0.5 to the starting height of 3. The next call brings the age to
    // 1.05 s, past the lifetime of 1.
    EXPECT_NEAR(ps.particles()[0].pos.y, 3.5f, 1e-4) << "straight up at speed 2";
    EXPECT_EQ(ps.particleCount(), 5u) << "no new burst";
    ps.simulate(0.8f);
    EXPECT_EQ(ps.particleCount(), 0u);
}

TEST(Particles, SizeColourGravityAndSpace) {
    Harness h;
    auto& ps = loadEmitter(h, R"(, "rate": 0, "burst": 1, "spread": 0, "speed": 0, "gravity": 10,
        "sizeStart": 1, "sizeEnd": 0, "colorStart": [1, 0, 0, 1], "colorEnd": [0, 0, 1, 0], "worldSpace": false, "playOnStart": false)");
    ps.play();
    ps.simulate(0.25f);
    const auto& p = ps.particles().at(0);
    // 0.25 s is half of the 0.5 s lifetime, so size and alpha are halfway from 1 to 0, and blue
    // halfway from 0 to 1.
    EXPECT_FLOAT_EQ(ps.sizeOf(p), 0.5f);
    EXPECT_FLOAT_EQ(ps.colorOf(p).a, 0.5f);
    EXPECT_FLOAT_EQ(ps.colorOf(p).b, 0.5f);
    EXPECT_LT(p.vel.y, 0) << "gravity pulls down";
    // Local space: the particle follows its entity.
    const vec3 before = ps.worldPositionOf(p);
    h.find("FX")->translate(vec3(10, 0, 0), false);
    EXPECT_NEAR(ps.worldPositionOf(p).x, before.x + 10, 1e-4);
}

TEST(Particles, TheCapHoldsAndTheSameSeedGivesTheSameParticles) {
    auto positions = [](std::uint64_t seed) {
        vl::EngineConfig cfg;
        cfg.seed = seed;
        Harness h(cfg);
        // 0.5 s at this rate would give 500 particles. None dies within the run, so the count
        // stays at the cap of 50.
        auto& ps = loadEmitter(h, R"(, "rate": 1000, "lifetime": 10, "maxParticles": 50)");
        h.runFor(0.5);
        EXPECT_EQ(ps.particleCount(), 50u);
        std::vector<float> xs;
        for (const auto& p : ps.particles()) xs.push_back(p.pos.x);
        return xs;
    };
    // Each call builds a fresh harness, so the seed is the only thing that differs between runs.
    EXPECT_EQ(positions(7), positions(7));
    EXPECT_NE(positions(7), positions(8));
}

TEST(LineRenderer, PointsWidthAndColourComeFromSceneDataAndCalls) {
    Harness h;
    ASSERT_TRUE(h.loadText(R"({ "entities": [ { "name": "Rope",
      "components": [ { "type": "LineRenderer", "points": [[0, 0], [1, 2]], "width": 0.3, "color": "#ff0000" } ] } ]})"));
    auto* lr = h.find("Rope")->getComponent<vl::LineRenderer>();
    EXPECT_EQ(lr->positionCount(), 2);
    EXPECT_EQ(lr->points[1], vec3(1, 2, 0));
    lr->setPositionCount(3);
    lr->setPosition(2, vec3(4, 4, 0));
    lr->setPosition(9, vec3(9, 9, 9));  // out of range: ignored
    // A negative count is taken as zero and empties the line.
    lr->setPositionCount(-1);
    EXPECT_EQ(lr->positionCount(), 0);
    EXPECT_FLOAT_EQ(h.get("Rope", "LineRenderer.width").get<float>(), 0.3f);
}

}  // namespace
