// The boss fights: simulation per frame over each whole fight as its replay
// plays it (the tornado boss's volleys, rings and bounces; the fly-trap
// boss's lunges and blocks; the wolf boss's creeps, breaths and fireballs;
// the death and the win), and the cost of
// one boss tornado from its template to its destruction (nothing is pooled).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include "bench_common.hpp"
#include "figures.hpp"

namespace vlbench {

namespace {

// Batches of tornadoes made, started (collider, carrier body, animator,
// launch sound), destroyed and cleared, in an otherwise empty scene. They
// are laid apart: piled on one spot every pair of them would touch, and the
// figure would be the contacts', not a tornado's.
void tornadoLifecycle(benchmark::State& st) {
    constexpr int kBatch = 50;
    auto e = makeEngine();
    if (!e->scenes.loadText(
            R"({ "entities": [ { "name": "Camera", "components": [ { "type": "Camera" } ] } ] })",
            "empty", "empty.json")) {
        st.SkipWithError("cannot load the empty scene");
        return;
    }
    e->run(2);
    const vl::TemplateRef tmpl{"_TornadoAttack1"};
    e->run(1);
    // The empty frames alone, to take off.
    auto t0 = Clock::now();
    for (int i = 0; i < 200; ++i) e->step(kFrame);
    const double emptyFrame = secondsSince(t0) / 200;
    double best = 1e9;
    std::vector<vl::Entity*> made(kBatch);
    for (auto _ : st) {
        t0 = Clock::now();
        for (int i = 0; i < kBatch; ++i)
            made[static_cast<std::size_t>(i)] =
                e->instantiate(tmpl, {3.0f * static_cast<float>(i), 0, 0}, vl::quat(1, 0, 0, 0));
        e->step(kFrame);  // start, physics build
        for (vl::Entity* t : made)
            if (t) t->destroy();
        e->step(kFrame);  // destruction
        const double per = (secondsSince(t0) - 2 * emptyFrame) / kBatch;
        best = std::min(best, per);
    }
    st.counters["us_each"] = best * 1e6;
    record("boss tornado create + destroy", best * 1e6, "us", 20,
           "from its template, one frame alive, batches of 50 apart, empty frames taken off");
}

}  // namespace

void registerBossBenchmarks() {
    for (const char* scene : {"Boss_1_4", "Boss_1_9", "Boss_1_14"})
        benchmark::RegisterBenchmark((std::string("sim/") + scene + "_replay").c_str(),
                                     simulateReplay, std::string(scene), 60 * 120)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
    benchmark::RegisterBenchmark("create/boss_tornado", tornadoLifecycle)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(200);
}

}  // namespace vlbench
