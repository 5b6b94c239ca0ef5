// Ropes: 20 ropes of 10 links swinging in a level-sized shaft
// (bench/ropes_20.json), simulation cost per frame, headless, no drawing.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "bench_common.hpp"
#include "figures.hpp"
#include "hazards/zRope.hpp"
#include "platform/physics.hpp"

namespace vlbench {

namespace {

struct RopeStats {
    int ropes = 0, links = 0;
    double meanEndSpeed = 0;  // units per second, over every end piece
};

RopeStats ropeStats(vl::Engine& e) {
    RopeStats s;
    double speed = 0;
    for (const auto& root : e.roots()) {
        auto* rope = root->getComponent<zRope>();
        // Skipping ropes without pieces is what makes back() valid below.
        if (!rope || rope->pos.empty()) continue;
        ++s.ropes;
        s.links += rope->AmountOfRope;
        // An end piece without a body adds no speed, though its rope still counts in the mean.
        if (auto* rb = rope->pos.back()->getComponent<vl::Rigidbody2D>()) {
            const vl::vec2 v = rb->velocity();
            speed += std::sqrt(v.x * v.x + v.y * v.y);
        }
    }
    // Avoids dividing by zero when the scene has no ropes.
    s.meanEndSpeed = s.ropes ? speed / s.ropes : 0;
    return s;
}

void swingingRopes(benchmark::State& st) {
    std::ifstream in(sourceDir() / "bench" / "ropes_20.json", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    auto e = makeEngine();
    // A file that could not be opened leaves `in` false, so no empty text reaches the loader.
    if (!in || !e->scenes.loadText(text.str(), "ropes_20", "bench/ropes_20.json")) {
        st.SkipWithError(("cannot load bench/ropes_20.json: " + e->scenes.lastError()).c_str());
        return;
    }
    e->run(120);  // past the first hang and the first brushes
    std::int64_t frames = 0;
    // The baseline is read after loading and the warm-up frames, so only the measured steps count.
    const std::uint64_t allocs0 = allocations();
    const auto t0 = Clock::now();
    for (auto _ : st) {
        e->step(kFrame);
        ++frames;
    }
    // Averages over the whole loop: 2000 frames in 0.1 s give 0.05 ms. The lower bound of 1 keeps
    // the division defined.
    const double ms =
        secondsSince(t0) * 1e3 / static_cast<double>(std::max<std::int64_t>(frames, 1));
    const double allocs = static_cast<double>(allocations() - allocs0) /
                          static_cast<double>(std::max<std::int64_t>(frames, 1));
    // Read after timing has ended. The end speed shows whether the ropes were still swinging,
    // since ropes at rest could cost less and flatter the figure.
    const RopeStats s = ropeStats(*e);
    st.counters["ms_frame"] = ms;
    st.counters["allocs_frame"] = allocs;
    st.counters["links"] = s.links;
    st.counters["end_speed"] = s.meanEndSpeed;
    char note[128];
    std::snprintf(note, sizeof note,
                  "%d ropes, %d links, ends moving at %.2f units/s, %.2f allocations/frame",
                  s.ropes, s.links, s.meanEndSpeed, allocs);
    record("simulation ropes_20 (swinging)", ms, "ms/frame", 0.1, note);
}

}  // namespace

void registerRopeBenchmarks() {
    // The report column is in microseconds while the recorded figure is in milliseconds. Of the
    // three repetitions, record() keeps the fastest.
    benchmark::RegisterBenchmark("sim/ropes_20", swingingRopes)
        ->Unit(benchmark::kMicrosecond)
        ->Repetitions(3);
}

}  // namespace vlbench
