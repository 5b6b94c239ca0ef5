// BoxDrifter: drifting inside its box, turning back at the walls, counting
// trigger enters; the benchmark's stress scene runs on it.
#include "platform/drifter.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/harness.hpp"

namespace {

TEST(BoxDrifter, DriftsAndTurnsBackAtTheWalls) {
    struct Case {
        vl::vec2 p, v, wantP, wantV;
    };
    const vl::vec2 lo{0, 0}, hi{10, 10};
    const Case cases[] = {
        {{5, 5}, {2, 1}, {7, 6}, {2, 1}},                // inside: moves on
        {{9, 5}, {2, 0}, {9, 5}, {-2, 0}},               // past the right wall: reflected back
        {{1, 0.5f}, {0, -1}, {1, 0.5f}, {0, 1}},         // past the floor
        {{0.5f, 9.5f}, {-1, 1}, {0.5f, 9.5f}, {1, -1}},  // a corner turns both
    };
    for (const Case& c : cases) {
        vl::vec2 p = c.p, v = c.v;
        vl::BoxDrifter::drift(p, v, lo, hi, 1.0f);
        EXPECT_NEAR(p.x, c.wantP.x, 1e-5f);
        EXPECT_NEAR(p.y, c.wantP.y, 1e-5f);
        EXPECT_EQ(v, c.wantV);
    }
}

TEST(BoxDrifter, StressSceneRunsAndCountsTriggerEnters) {
    vltest::Harness h;
    std::ifstream in(std::string(VORLANTH_SOURCE_ASSETS) + "/../bench/stress_300.json");
    std::stringstream text;
    text << in.rdbuf();
    ASSERT_TRUE(h.loadText(text.str(), "stress_300")) << h.engine.scenes.lastError();
    vl::BoxDrifter::totalEnters = 0;
    h.run(600);  // long enough for the soul to reach a wall
    EXPECT_GT(vl::BoxDrifter::totalEnters, 0u);
    // Every drifter stays in its box; the soul body turns back too.
    for (const char* name : {"Soul", "T0", "T1", "T299"}) {
        const vl::vec3 p = h.find(name)->position();
        EXPECT_GE(p.x, -4.5f - 0.1f) << name;
        EXPECT_LE(p.x, 4.5f + 0.1f) << name;
        EXPECT_GE(p.y, -0.1f) << name;
        EXPECT_LE(p.y, 30.1f) << name;
    }
    std::uint64_t own = 0;
    for (auto* d : h.engine.findComponents<vl::BoxDrifter>())
        own += static_cast<std::uint64_t>(d->enters_);
    EXPECT_EQ(own, vl::BoxDrifter::totalEnters);
}

}  // namespace
