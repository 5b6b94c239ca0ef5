// vorlanth_bench: the frame-budget benchmarks (Google Benchmark output, then
// a summary table of the figures against their budgets).
//
// Extra modes:
//   vorlanth_bench --scene-file FILE [--frames N]   run a scene headless, print ms/frame
//   vorlanth_bench --write-stress-scene FILE [N [EMITTERS]]
//   vorlanth_bench --circle-memory                   (used by the memory figure)
//   vorlanth_bench --allocations [SCENE...]          allocations per frame over the replays
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "bench_common.hpp"
#include "figures.hpp"
#include "stress_scene.hpp"

namespace {

std::string loadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return a + " " + b + " " + c;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace vlbench;
    if (argc >= 2 && std::strcmp(argv[1], "--circle-memory") == 0) return runCircleMemory();
    if (argc >= 2 && std::strcmp(argv[1], "--allocations") == 0)
        return runAllocationReport(std::vector<std::string>(argv + 2, argv + argc));
    if (argc >= 3 && std::strcmp(argv[1], "--scene-file") == 0) {
        int frames = kStressFrames;
        if (argc >= 5 && std::strcmp(argv[3], "--frames") == 0)
            frames = std::max(1, std::atoi(argv[4]));
        return runSceneFile(argv[2], frames);
    }
    if (argc >= 3 && std::strcmp(argv[1], "--write-stress-scene") == 0) {
        const int n = argc >= 4 ? std::atoi(argv[3]) : 300;
        const int emitters = argc >= 5 ? std::atoi(argv[4]) : 0;
        std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
        out << stressSceneText(n, emitters);
        if (!out) {
            std::fprintf(stderr, "vorlanth_bench: cannot write %s\n", argv[2]);
            return 1;
        }
        return 0;
    }

    registerSceneBenchmarks();
    registerStressBenchmarks();
    registerDrawBenchmarks();
    registerProcessBenchmarks();
    registerBossBenchmarks();
    registerRopeBenchmarks();
    registerBroadphaseBenchmarks();
    registerAllocationBenchmarks();
    const std::string loadBefore = loadAverage();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    stressSummary();
    note("machine load average (1, 5, 15 min): " + loadBefore + " before, " + loadAverage() +
         " after; figures are single-threaded");
    printSummary();
    return 0;
}
