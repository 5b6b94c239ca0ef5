// Whole-program figures: start-up time to the first drawn frame (the
// vorlanth program run headless for one frame with an offscreen screenshot)
// and the peak memory of a headless run of the whole first circle (this
// program re-run in its --circle-memory mode, so nothing else counts).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "bench_common.hpp"
#include "figures.hpp"

extern char** environ;

namespace vlbench {

namespace {

namespace fs = std::filesystem;

// The process id keeps simultaneous runs apart. Creation errors are not reported here, and the
// caller removes the directory.
fs::path scratchDir() {
    fs::path d = fs::temp_directory_path() / ("vorlanth-bench-" + std::to_string(getpid()));
    std::error_code ec;
    fs::create_directories(d / "data", ec);
    return d;
}

// Runs argv, returns its wall time in seconds, or a negative value on failure.
double timeRun(const std::vector<std::string>& args) {
    // The pointers borrow from `args`, which must hold at least the program and outlive the spawn.
    // The list ends in null as the exec convention demands.
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // The child's output is discarded so that it cannot mix with the benchmark report.
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const auto t0 = Clock::now();
    // posix_spawn() does not search PATH, so the first argument must be a path to the program.
    const int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    const double s = secondsSince(t0);
    // The time runs from before the spawn until the child has been reaped. A signal or a non-zero
    // exit code counts as failure, however quick it was.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? s : -1;
}

void startup(benchmark::State& st) {
    const fs::path program = programPath();
    if (!fs::exists(program)) {
        st.SkipWithError(
            ("build the vorlanth program first: " + program.string() + " is missing").c_str());
        return;
    }
    const fs::path dir = scratchDir();
    // Stands for "no run has succeeded"; if it is still there after the loop, nothing is recorded.
    double best = 1e9;
    for (auto _ : st) {
        // The iterations share one data directory, so later runs find whatever an earlier one left
        // in it.
        const double s =
            timeRun({program.string(), "--headless", "--frames", "1", "--screenshot",
                     (dir / "first.png").string(), "--data-dir", (dir / "data").string()});
        if (s < 0) {
            st.SkipWithError("vorlanth --headless --frames 1 --screenshot failed");
            break;
        }
        // The benchmark is registered with UseManualTime(), so this value is what Google Benchmark
        // reports.
        st.SetIterationTime(s);
        best = std::min(best, s);
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
    if (best < 1e9) {
        st.counters["best_ms"] = best * 1e3;
        record("start-up to first drawn frame", best * 1e3, "ms", 300,
               "whole process: start, Splash, 1 frame, offscreen draw, PNG, exit");
    }
}

void circleMemory(benchmark::State& st) {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) {
        st.SkipWithError("cannot find this program");
        return;
    }
    self[n] = 0;
    for (auto _ : st) {
        // The quotes keep a path with spaces together as one shell word.
        const std::string cmd = std::string("'") + self + "' --circle-memory";
        FILE* p = popen(cmd.c_str(), "r");
        long kb = -1;
        int levels = 0;
        if (p) {
            // Must match the line printed by runCircleMemory(). Unless both numbers are read, the
            // run is treated as failed.
            if (std::fscanf(p, "maxrss_kb %ld levels %d", &kb, &levels) != 2) kb = -1;
            pclose(p);
        }
        if (kb < 0) {
            st.SkipWithError("the --circle-memory run failed");
            break;
        }
        // Linux gives the peak in kilobytes, so 122880 becomes 120 and just meets the budget.
        st.counters["peak_MB"] = static_cast<double>(kb) / 1024.0;
        st.counters["levels"] = levels;
        record("peak memory, headless circle 0", static_cast<double>(kb) / 1024.0, "MB", 120,
               std::to_string(levels) + " of the levels 0_0..0_4 exist; 600 frames each");
    }
}

}  // namespace

// One engine plays the existing levels in turn, so memory kept from one level to the next counts
// towards the peak. Missing levels are skipped, but one that fails to load ends the run with an
// error code.
int runCircleMemory() {
    auto e = makeEngine();
    int levels = 0;
    for (int i = 0; i < 5; ++i) {
        const std::string name = "0_" + std::to_string(i);
        if (!e->scenes.exists(name)) continue;
        if (!e->scenes.load(name)) {
            std::fprintf(stderr, "vorlanth_bench: %s does not load: %s\n", name.c_str(),
                         e->scenes.lastError().c_str());
            return 1;
        }
        e->run(600);
        ++levels;
    }
    // The maximum resident size is a high-water mark of the process, so a single reading at the
    // end covers all the levels.
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    std::printf("maxrss_kb %ld levels %d\n", ru.ru_maxrss, levels);
    return 0;
}

void registerProcessBenchmarks() {
    benchmark::RegisterBenchmark("process/startup_first_frame", startup)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(5);
    // One iteration is enough, as it is already a complete child run.
    benchmark::RegisterBenchmark("process/circle_peak_memory", circleMemory)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
}

}  // namespace vlbench
