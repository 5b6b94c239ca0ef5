#pragma once
// Shared pieces of the benchmark program: engine setup, the shipped scene
// list, and each file's registration hook (called from main before the run).
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine.hpp"

namespace benchmark {
class State;
}

namespace vlbench {

using Clock = std::chrono::steady_clock;
inline double secondsSince(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

constexpr double kFrame = 1.0 / 60.0;

// A headless engine with in-memory preferences, as the tests use.
std::unique_ptr<vl::Engine> makeEngine();
// Names of assets/scenes/*.json, sorted.
std::vector<std::string> shippedScenes();
// The shipped scene with the most entities once loaded.
std::string busiestScene();

// Plays `scene` with its three-star replay for at most `maxFrames` frames
// and records the simulation's cost per frame against the 0.1 ms budget.
void simulateReplay(benchmark::State& st, const std::string& scene, int maxFrames);

void registerSceneBenchmarks();
void registerStressBenchmarks();
void registerDrawBenchmarks();
void registerProcessBenchmarks();
void registerBossBenchmarks();
void registerRopeBenchmarks();
void registerBroadphaseBenchmarks();
void registerAllocationBenchmarks();
// Lines for the summary written after the run.
void stressSummary();

// Hidden modes of the benchmark program (see main.cpp).
int runCircleMemory();
int runSceneFile(const std::string& file, int frames);
// Allocations per frame over the replays of those scenes (every replayed one if none).
int runAllocationReport(std::vector<std::string> scenes);  // "--stacks" first: with call stacks

}  // namespace vlbench
