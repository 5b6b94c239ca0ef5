#pragma once
// The figures the benchmarks measure, kept (best of the repetitions) for
// the summary table printed after the Google Benchmark output, and the
// allocation counter behind "allocations per frame".
#include <cstdint>
#include <filesystem>
#include <string>

namespace vlbench {

// Keeps the lowest value recorded under `name` (repetitions: best run).
// `target` is the budget in the same unit (negative: none); `unit` names it.
void record(const std::string& name, double value, const std::string& unit, double target = -1,
            const std::string& note = {});
// Notes printed under the table.
void note(const std::string& line);
void printSummary();

// C++ heap allocations made so far by this process (operator new).
std::uint64_t allocations();
// Records the call stack of every allocation while on (a developer's aid:
// --allocations --stacks), and prints the `top` most frequent stacks.
void traceAllocations(bool on);
void printAllocationTraces(std::size_t top);

// The repository's source tree (bench/ and assets/ live there).
std::filesystem::path sourceDir();
// The vorlanth program built beside this benchmark, if any.
std::filesystem::path programPath();

}  // namespace vlbench
