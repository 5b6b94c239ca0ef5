// Heap allocations per frame while a level plays: every level (and boss
// fight) with a three-star replay, played through it, counting the C++ heap
// allocations each simulated frame makes. Steady state is the climb itself:
// the frames past the first two seconds (the load's first starts, snaps and
// tweens) up to the end of the replay. A reported figure, not a timed test.
//
//   vorlanth_bench --allocations [SCENE...]   prints the table for those levels (all by default)
//   vorlanth_bench --allocations --stacks [SCENE...]   and after each, the call stacks of the
//                                                     steady-state allocations, most frequent first
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "app/input_script.hpp"
#include "app/session.hpp"
#include "bench_common.hpp"
#include "figures.hpp"

namespace vlbench {

namespace {

constexpr int kSettleFrames = 120;
constexpr int kMaxFrames = 60 * 240;

struct AllocRun {
    bool ok = false;
    std::string error;
    int frames = 0;       // frames counted (past the settling ones)
    double perFrame = 0;  // mean allocations per counted frame
    int framesAllocating = 0;
    std::uint64_t worst = 0;  // the most one counted frame made
    int worstFrame = -1;
};

std::filesystem::path replayOf(const std::string& scene) {
    return sourceDir() / "assets" / "replays" / (scene + "_3star.input");
}

AllocRun replayAllocations(const std::string& scene, bool stacks = false) {
    AllocRun r;
    auto e = makeEngine();
    if (!e->scenes.load(scene)) {
        r.error = "cannot load " + scene + ": " + e->scenes.lastError();
        return r;
    }
    const std::filesystem::path file = replayOf(scene);
    vlapp::InputScript script(vlapp::loadInputScript(file), file.string());
    auto presser = vlapp::makeUiPresser(*e);
    std::uint64_t total = 0;
    for (int f = 0; f < kMaxFrames && !script.done(); ++f) {
        // The script's own work (parsing a value it sets) is not the game's.
        script.applyDue(*e, vlapp::timeAfterStep(e->time, kFrame), presser.get());
        if (stacks && f >= kSettleFrames) traceAllocations(true);
        const std::uint64_t a0 = allocations();
        e->step(kFrame);
        const std::uint64_t n = allocations() - a0;
        if (stacks) traceAllocations(false);
        if (f < kSettleFrames) continue;
        ++r.frames;
        total += n;
        if (n) ++r.framesAllocating;
        if (n > r.worst) {
            r.worst = n;
            r.worstFrame = f;
        }
    }
    r.perFrame = static_cast<double>(total) / std::max(r.frames, 1);
    r.ok = true;
    return r;
}

// How many of the most frequent call stacks --stacks prints (VL_STACKS=N).
std::size_t stackCount() {
    const char* env = std::getenv("VL_STACKS");
    const long n = env ? std::atol(env) : 0;
    return n > 0 ? static_cast<std::size_t>(n) : 40;
}

std::vector<std::string> replayedScenes() {
    std::vector<std::string> out;
    for (const auto& name : shippedScenes())
        if (std::filesystem::exists(replayOf(name))) out.push_back(name);
    return out;
}

void steadyAllocations(benchmark::State& st, const std::string& scene) {
    for (auto _ : st) {
        const AllocRun r = replayAllocations(scene);
        if (!r.ok) {
            st.SkipWithError(r.error.c_str());
            break;
        }
        st.counters["allocs_frame"] = r.perFrame;
        st.counters["frames_allocating"] = r.framesAllocating;
        char note[128];
        std::snprintf(note, sizeof note, "%d frames, %d of them allocate, at most %llu in one",
                      r.frames, r.framesAllocating, static_cast<unsigned long long>(r.worst));
        record("allocations/frame, steady state, " + scene, r.perFrame, "allocs", 0, note);
    }
}

}  // namespace

int runAllocationReport(std::vector<std::string> only) {
    const bool stacks = !only.empty() && only.front() == "--stacks";
    if (stacks) only.erase(only.begin());
    const std::vector<std::string> scenes = only.empty() ? replayedScenes() : only;
    std::printf("%-12s %8s %12s %12s %10s %8s\n", "scene", "frames", "allocs/frame", "frames>0",
                "worst", "at frame");
    int failed = 0;
    for (const auto& s : scenes) {
        const AllocRun r = replayAllocations(s, stacks);
        if (!r.ok) {
            std::fprintf(stderr, "vorlanth_bench: %s\n", r.error.c_str());
            ++failed;
            continue;
        }
        std::printf("%-12s %8d %12.3f %12d %10llu %8d\n", s.c_str(), r.frames, r.perFrame,
                    r.framesAllocating, static_cast<unsigned long long>(r.worst), r.worstFrame);
        if (stacks) printAllocationTraces(stackCount());
    }
    std::fflush(stdout);
    return failed ? 1 : 0;
}

void registerAllocationBenchmarks() {
    for (const auto& name : replayedScenes())
        benchmark::RegisterBenchmark(("alloc/" + name + "_replay").c_str(),
                                     [name](benchmark::State& st) { steadyAllocations(st, name); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
}

}  // namespace vlbench
