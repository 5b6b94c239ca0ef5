// Timed sequences and repeating calls.
#include <gtest/gtest.h>

#include <cmath>

#include "support/harness.hpp"
#include "support/test_components.hpp"

using vltest::Harness;

namespace {

// Checks coroutine sequences and repeating calls against the engine's clock. A story component
// notes the game time or frame number at each step. Tests start it through startSequence(),
// advance the harness by frames or seconds, and compare the notes with the expected marks.
// Sequences belong to their component: they end when stopped by name, when the entity is
// deactivated, or when it is destroyed.
struct Story : vl::Component {
    const vl::TypeInfo& typeInfo() const override { return vltest::tRecorder::staticTypeInfo(); }
    std::vector<double> stamps;  // game time of each step
    // Notes the time before each wait and once after the last, so run(7, 4.0) leaves eight stamps,
    // from 0 to 28 seconds.
    vl::Sequence run(int steps, double wait) {
        for (int i = 0; i < steps; ++i) {
            stamps.push_back(engine().time.time());
            co_await vl::Wait(wait);
        }
        stamps.push_back(engine().time.time());
    }
    // Stamps frame numbers instead of times. Wait(0) still gives up the rest of the frame, so a
    // start in frame 2 gives 2, 3, 4.
    vl::Sequence frames() {
        stamps.push_back(engine().time.frameCount());
        co_await vl::NextFrame();
        stamps.push_back(engine().time.frameCount());
        co_await vl::Wait(0);
        stamps.push_back(engine().time.frameCount());
    }
};

struct SequenceTest : ::testing::Test {
    Harness h;
    Story* s = nullptr;
    void SetUp() override { s = h.engine.createEntity("S")->addComponent<Story>(); }
};

TEST_F(SequenceTest, FourSecondStepsLandOnTheirTableTimes) {
    // Steps at 0, 4, 8 ... 28 s: each resumes in the first frame whose game
    // time reaches its mark, at 60 fps and at an uneven 1/45 s.
    for (double dt : {1.0 / 60, 1.0 / 45}) {
        s->stamps.clear();
        // The second pass runs on the same engine, whose clock has moved on, so marks are counted
        // from here.
        const double t0 = h.engine.time.time();
        s->startSequence("i_Intro", s->run(7, 4.0));
        h.runFor(30, dt);
        ASSERT_EQ(s->stamps.size(), 8u);
        for (int i = 0; i < 8; ++i) {
            const double mark = t0 + 4.0 * i;
            EXPECT_GE(s->stamps[i] + 1e-6, mark) << "step " << i;
            EXPECT_LT(s->stamps[i], mark + dt + 1e-6) << "step " << i;
        }
    }
}

TEST_F(SequenceTest, FirstStepRunsAtOnceAndNextFrameMeansNextFrame) {
    h.run(2);
    s->startSequence(s->frames());
    // No frame has run since the start: the body runs up to its first co_await inside
    // startSequence().
    ASSERT_EQ(s->stamps.size(), 1u);
    EXPECT_EQ(s->stamps[0], 2);
    h.run(2);
    EXPECT_EQ(s->stamps, (std::vector<double>{2, 3, 4}));
}

TEST_F(SequenceTest, StopByNameDeactivationAndDestroyEndSequences) {
    s->startSequence("a", s->run(100, 0.1));
    s->startSequence("b", s->run(100, 0.1));
    EXPECT_TRUE(s->isSequenceRunning("a"));
    s->stopSequence("a");
    EXPECT_FALSE(s->isSequenceRunning("a"));
    EXPECT_TRUE(s->isSequenceRunning("b"));
    s->entity().setActive(false);
    EXPECT_FALSE(s->isSequenceRunning("b"));
    s->entity().setActive(true);
    // The handle can still be asked after the component is gone, when s must no longer be used.
    auto handle = s->startSequence("c", s->run(100, 0.1));
    EXPECT_TRUE(handle.running());
    s->entity().destroy();
    h.run(1);
    EXPECT_FALSE(handle.running());
    EXPECT_EQ(h.engine.scheduler.count(), 0u);
}

TEST_F(SequenceTest, StoppingSequencesLeavesTheirTweensRunning) {
    struct Mover : vl::Component {
        const vl::TypeInfo& typeInfo() const override {
            return vltest::tRecorder::staticTypeInfo();
        }
        vl::Sequence go() {
            // The tween takes 1 second and the sequence waits 5, so both are under way when the
            // sequence is stopped.
            engine().tweens.move(&entity(), vl::vec3(10, 0, 0), 1.0f);
            co_await vl::Wait(5);
        }
    };
    auto* m = h.engine.createEntity("M")->addComponent<Mover>();
    m->startSequence("go", m->go());
    m->stopAllSequences();
    h.runFor(1.1);
    EXPECT_FLOAT_EQ(m->entity().position().x, 10.0f);
}

TEST_F(SequenceTest, RepeatingCallsRunAfterDelayThenEveryRateUntilCancelled) {
    std::vector<double> at;
    s->invokeRepeating(
        "tick", [&] { at.push_back(h.engine.time.time()); }, 1.0, 0.5);
    h.runFor(2.6);
    ASSERT_EQ(at.size(), 4u);  // 1.0, 1.5, 2.0, 2.5
    EXPECT_NEAR(at[0], 1.0, 1.0 / 60 + 1e-6);
    EXPECT_NEAR(at[3], 2.5, 1.0 / 60 + 1e-6);
    s->cancelInvoke();
    h.runFor(2);
    EXPECT_EQ(at.size(), 4u);
}

TEST_F(SequenceTest, RepeatingCallByOperationName) {
    vltest::tRecorder::journal().clear();
    auto* r = h.engine.createEntity("R")->addComponent<vltest::tRecorder>();
    r->id = "r";
    // With no delay and a rate of 1 second, calls fall at 0, 1 and 2, which makes three within
    // 2.05 seconds.
    r->invokeRepeating("ping", 0.0, 1.0);
    h.runFor(2.05);
    EXPECT_EQ(std::count(vltest::tRecorder::journal().begin(), vltest::tRecorder::journal().end(),
                         "r:ping"),
              3);
}

}  // namespace
