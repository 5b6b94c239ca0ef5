// Shipped scenes: simulation cost per frame (headless, no drawing), idle
// and, for every level with a three-star replay, over the whole climb as
// the replay plays it; and scene load time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>

#include "app/input_script.hpp"
#include "app/session.hpp"
#include "bench_common.hpp"
#include "figures.hpp"
#include "platform/paths.hpp"

namespace vlbench {

// The common engine setup for these benchmarks. The fixed seed gives repeated runs the same random
// sequence, so differences in time come from elsewhere.
std::unique_ptr<vl::Engine> makeEngine() {
    vl::EngineConfig cfg;
    cfg.headless = true;
    cfg.seed = 1;
    cfg.echoLog = false;
    cfg.settings["ads"] = "instant";
    return std::make_unique<vl::Engine>(cfg);
}

// With the error code, a missing scenes directory gives an empty list instead of an exception.
// Sorting is needed because directory order is unspecified, and it keeps the benchmark order
// stable.
std::vector<std::string> shippedScenes() {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& f : std::filesystem::directory_iterator(vl::findAssetsDir() / "scenes", ec))
        if (f.path().extension() == ".json") out.push_back(f.path().stem().string());
    std::sort(out.begin(), out.end());
    return out;
}

// Tries the scenes one by one in a fresh engine and compares entity counts after a short run. On a
// tie the alphabetically first name stays, and the result is empty if no scene loads.
std::string busiestScene() {
    std::string best;
    std::size_t most = 0;
    for (const auto& name : shippedScenes()) {
        auto e = makeEngine();
        if (!e->scenes.load(name)) continue;
        e->run(2);
        if (e->entityCount() > most) {
            most = e->entityCount();
            best = name;
        }
    }
    return best;
}

// Each iteration plays the replay from the start in a new engine. Google Benchmark times the loop
// with its input handling, whereas the recorded figure sums the engine steps alone.
void simulateReplay(benchmark::State& st, const std::string& scene, int maxFrames) {
    const std::filesystem::path file =
        sourceDir() / "assets" / "replays" / (scene + "_3star.input");
    for (auto _ : st) {
        // Building the engine and loading the scene are kept out of the measured time.
        st.PauseTiming();
        auto e = makeEngine();
        if (!e->scenes.load(scene)) {
            st.SkipWithError(("cannot load " + scene).c_str());
            // Resumed on the error path too, so that the pause stays paired before the loop is
            // left.
            st.ResumeTiming();
            break;
        }
        // Playing consumes the script, so it has to be loaded again for each iteration.
        vlapp::InputScript script(vlapp::loadInputScript(file), file.string());
        auto presser = vlapp::makeUiPresser(*e);
        const std::uint64_t allocs0 = allocations();
        std::int64_t frames = 0;
        double seconds = 0;
        st.ResumeTiming();
        // The frame limit ends a replay whose script never reports done.
        while (frames < maxFrames && !script.done()) {
            // Input goes in before the step it belongs to and outside the inner clock. Its
            // allocations do count, as the counter spans the whole loop.
            script.applyDue(*e, vlapp::timeAfterStep(e->time, kFrame), presser.get());
            const auto t0 = Clock::now();
            e->step(kFrame);
            seconds += secondsSince(t0);
            ++frames;
        }
        st.PauseTiming();
        const double ms = seconds * 1e3 / static_cast<double>(std::max<std::int64_t>(frames, 1));
        const double allocs = static_cast<double>(allocations() - allocs0) /
                              static_cast<double>(std::max<std::int64_t>(frames, 1));
        st.counters["ms_frame"] = ms;
        st.counters["allocs_frame"] = allocs;
        char note[96];
        std::snprintf(note, sizeof note, "%lld frames of the run, %.1f allocations/frame",
                      static_cast<long long>(frames), allocs);
        record("simulation " + scene + " over its replay", ms, "ms/frame", 0.1, note);
        // Destroyed while paused, so that tearing the world down is not charged to the replay.
        e.reset();
        st.ResumeTiming();
    }
}

namespace {

void simulate(benchmark::State& st, const std::string& name) {
    auto e = makeEngine();
    if (!e->scenes.load(name)) {
        st.SkipWithError(("cannot load " + name + ": " + e->scenes.lastError()).c_str());
        return;
    }
    e->run(120);  // past the first second: starts, snaps, first tweens
    std::int64_t frames = 0;
    // Counter and clock start only after the warm-up; allocations made by loading would otherwise
    // inflate the average per frame.
    const std::uint64_t allocs0 = allocations();
    const auto t0 = Clock::now();
    for (auto _ : st) {
        e->step(kFrame);
        ++frames;
    }
    // Google Benchmark picks the number of iterations, so the total is divided by the frames
    // counted; at least 1 is assumed to avoid a zero divisor.
    const double ms =
        secondsSince(t0) * 1e3 / static_cast<double>(std::max<std::int64_t>(frames, 1));
    const double allocs = static_cast<double>(allocations() - allocs0) /
                          static_cast<double>(std::max<std::int64_t>(frames, 1));
    st.counters["ms_frame"] = ms;
    st.counters["allocs_frame"] = allocs;
    st.counters["entities"] = static_cast<double>(e->entityCount());
    char note[64];
    std::snprintf(note, sizeof note, "%zu entities, %.2f allocations/frame", e->entityCount(),
                  allocs);
    record("simulation " + name, ms, "ms/frame", 0.1, note);
}

// A new engine for each iteration keeps anything held by the previous one from speeding up the
// load. The fastest load is recorded, not the mean.
void load(benchmark::State& st, const std::string& name) {
    double best = 1e9;
    for (auto _ : st) {
        st.PauseTiming();
        auto e = makeEngine();
        st.ResumeTiming();
        const auto t0 = Clock::now();
        const bool ok = e->scenes.load(name);
        const double s = secondsSince(t0);
        st.PauseTiming();
        // Checked while paused, so the report on failure adds nothing to the timing.
        if (!ok) {
            st.SkipWithError(("cannot load " + name).c_str());
            st.ResumeTiming();
            break;
        }
        best = std::min(best, s);
        e.reset();
        st.ResumeTiming();
    }
    st.counters["best_ms"] = best * 1e3;
    record("scene load " + name, best * 1e3, "ms", 30,
           "fresh engine: file read, parse, build, switch");
}

// A world of many roots torn down by a scene switch and by the engine's
// end: both used to take time quadratic in the roots (4 s for 100k).
void teardown(benchmark::State& st, bool atExit) {
    constexpr int kRoots = 40000;
    // Two roots would give { "entities": [{"name": "R0"}, {"name": "R1"}] }; the comma is written
    // before each entry but the first. The text is built once and reused by the iterations.
    std::string text = "{ \"entities\": [";
    for (int i = 0; i < kRoots; ++i)
        text += (i ? ", {\"name\": \"R" : "{\"name\": \"R") + std::to_string(i) + "\"}";
    text += "] }";
    double best = 1e9;
    for (auto _ : st) {
        st.PauseTiming();
        auto e = makeEngine();
        if (!e->scenes.loadText(text, "roots", "roots.json")) {
            st.SkipWithError("cannot load the roots");
            st.ResumeTiming();
            break;
        }
        st.ResumeTiming();
        const auto t0 = Clock::now();
        // Exit destroys the engine with its roots still loaded. The switch loads an empty scene
        // over them, so its time includes parsing that tiny text.
        if (atExit)
            e.reset();
        else
            e->scenes.loadText("{ \"entities\": [] }", "empty", "empty.json");
        best = std::min(best, secondsSince(t0));
        st.PauseTiming();
        // Does nothing after the exit case, where the pointer is already null; after a switch it
        // releases the engine untimed.
        e.reset();
        st.ResumeTiming();
    }
    st.counters["best_ms"] = best * 1e3;
    record(std::string("teardown of 40k roots ") + (atExit ? "at exit" : "by a scene switch"),
           best * 1e3, "ms", 100, "linear in the roots");
}

}  // namespace

void registerSceneBenchmarks() {
    // The flag is captured by value because the benchmarks run long after this loop has ended.
    for (const bool atExit : {false, true})
        benchmark::RegisterBenchmark(atExit ? "teardown/exit" : "teardown/switch",
                                     [atExit](benchmark::State& st) { teardown(st, atExit); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
    // Every level with a three-star replay, over the whole climb as it plays
    // (boss fights are in boss_bench).
    for (const auto& name : shippedScenes()) {
        // A leading digit marks a level, as in 0_1; other scenes get no replay benchmark even if a
        // matching file exists.
        const bool level = !name.empty() && name[0] >= '0' && name[0] <= '9';
        if (!level ||
            !std::filesystem::exists(sourceDir() / "assets" / "replays" / (name + "_3star.input")))
            continue;
        // The scene name and the limit of 60 * 240 = 14400 frames are passed on to
        // simulateReplay() on each run.
        benchmark::RegisterBenchmark(("sim/" + name + "_replay").c_str(), simulateReplay, name,
                                     60 * 240)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
    }
    // Levels appear here as well, so one with a replay gets both an idle and a replay figure,
    // under different names.
    for (const auto& name : shippedScenes()) {
        // The name is copied into the lambda, since the list it comes from is gone by the time the
        // benchmarks run.
        benchmark::RegisterBenchmark(("sim/" + name).c_str(),
                                     [name](benchmark::State& st) { simulate(st, name); })
            ->Unit(benchmark::kMicrosecond)
            ->Repetitions(3);
        // A fixed count bounds the total time, because the untimed engine setup around each load
        // would not be seen by automatic iteration tuning.
        benchmark::RegisterBenchmark(("load/" + name).c_str(),
                                     [name](benchmark::State& st) { load(st, name); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(20);
    }
}

}  // namespace vlbench
