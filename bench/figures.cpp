/*
 * Replaces the global operator new and delete so that C++ allocations bump a relaxed counter and,
 * while tracing is on, leave their call stack in a fixed table. Benchmarks read the counter before
 * and after a measured loop and divide the difference by the frames. Beside that, record() and
 * note() collect figures and remarks during the run, and printSummary() prints them once at the
 * end. Stacks exist only after traceAllocations(true); printAllocationTraces() groups them, prints
 * them and empties the table. The counter is atomic, but the figures and trace slots have no lock
 * and rely on use from one thread at a time.
 */
#include "figures.hpp"

#include <dlfcn.h>
#include <execinfo.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <vector>

namespace {

std::atomic<std::uint64_t> g_allocs{0};

struct Figure {
    double value;
    std::string unit;
    // Zero is a real budget here; only a negative value turns the verdict off.
    double target;
    std::string note;
};
// Names in the order they were first recorded, since the map below iterates alphabetically.
// record() adds to both together, which is why printSummary() can use at() without a check.
std::vector<std::string>& order() {
    static std::vector<std::string> v;
    return v;
}
std::map<std::string, Figure>& figures() {
    static std::map<std::string, Figure> m;
    return m;
}
std::vector<std::string>& notes() {
    static std::vector<std::string> v;
    return v;
}

// Call stacks of the allocations made while tracing, in memory taken from
// malloc once (recording one must not allocate through operator new).
constexpr int kTraceDepth = 28;
constexpr std::size_t kTraceMax = 200000;
struct Trace {
    // Only the first `depth` entries belong to the stack.
    void* pc[kTraceDepth];
    int depth;
};
Trace* g_traces = nullptr;
std::size_t g_traceCount = 0;
// Turned on only once g_traces is allocated, so noteTrace() can index the table without a null
// check.
std::atomic<bool> g_tracing{false};
// Guards against recursion: if backtrace() itself reaches operator new, the nested call is counted
// but not traced.
thread_local bool t_inTrace = false;

void noteTrace() {
    // A full table ends the recording quietly, while g_allocs keeps counting, so the two totals
    // may differ.
    if (!g_tracing.load(std::memory_order_relaxed) || t_inTrace || g_traceCount >= kTraceMax)
        return;
    t_inTrace = true;
    Trace& t = g_traces[g_traceCount++];
    t.depth = backtrace(t.pc, kTraceDepth);
    t_inTrace = false;
}

void* countedAlloc(std::size_t n) {
    g_allocs.fetch_add(1, std::memory_order_relaxed);
    noteTrace();
    // malloc(0) may return null, which would look like exhaustion here, so an empty request asks
    // for one byte.
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* countedAlignedAlloc(std::size_t n, std::size_t align) {
    g_allocs.fetch_add(1, std::memory_order_relaxed);
    noteTrace();
    void* p = nullptr;
    // posix_memalign() wants a multiple of the pointer size: with 8-byte pointers, an alignment of
    // 4 is raised to 8 and 64 passes unchanged.
    if (posix_memalign(&p, align < sizeof(void*) ? sizeof(void*) : align, n ? n : 1) != 0)
        throw std::bad_alloc();
    return p;
}

}  // namespace

// Counting allocator for the whole benchmark program.
void* operator new(std::size_t n) { return countedAlloc(n); }
void* operator new[](std::size_t n) { return countedAlloc(n); }
// The nothrow forms must turn bad_alloc into null, because an exception leaving a noexcept
// function ends the program.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return countedAlloc(n);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return countedAlloc(n);
    } catch (...) {
        return nullptr;
    }
}
void* operator new(std::size_t n, std::align_val_t a) {
    return countedAlignedAlloc(n, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t n, std::align_val_t a) {
    return countedAlignedAlloc(n, static_cast<std::size_t>(a));
}
// Both malloc() and posix_memalign() memory is released by free(), so the delete forms can ignore
// size and alignment.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace vlbench {

std::uint64_t allocations() { return g_allocs.load(std::memory_order_relaxed); }

void traceAllocations(bool on) {
    if (on && !g_traces) {
        // Taken with calloc() so the table does not show up in the count. It is kept for later
        // tracing; if it cannot be had, tracing stays off.
        g_traces = static_cast<Trace*>(std::calloc(kTraceMax, sizeof(Trace)));
        if (!g_traces) return;
        void* warm[4];
        backtrace(warm, 4);  // loads the unwinder before the first traced allocation
    }
    g_tracing.store(on, std::memory_order_relaxed);
}

void printAllocationTraces(std::size_t top) {
    // The vectors and strings below allocate through the counted operator new, so tracing must
    // stop or they would add stacks to the table being reported.
    const bool was = g_tracing.exchange(false);
    std::vector<std::size_t> idx(g_traceCount);
    for (std::size_t i = 0; i < idx.size(); ++i) idx[i] = i;
    // Comparing depth first means memcmp() only sees stacks of equal length. The order has no
    // meaning beyond placing identical stacks side by side.
    auto less = [](const Trace& a, const Trace& b) {
        if (a.depth != b.depth) return a.depth < b.depth;
        return std::memcmp(a.pc, b.pc, sizeof(void*) * static_cast<std::size_t>(a.depth)) < 0;
    };
    std::sort(idx.begin(), idx.end(),
              [&](std::size_t a, std::size_t b) { return less(g_traces[a], g_traces[b]); });
    struct Group {
        std::size_t first, count;
    };
    std::vector<Group> groups;
    for (std::size_t i = 0; i < idx.size(); ++i) {
        // In sorted order, "not less than the group's first" can only mean equal. Stacks A, A, B
        // thus become the groups A with 2 and B with 1.
        if (!groups.empty() && !less(g_traces[groups.back().first], g_traces[idx[i]]))
            ++groups.back().count;
        else
            groups.push_back({idx[i], 1});
    }
    std::sort(groups.begin(), groups.end(),
              [](const Group& a, const Group& b) { return a.count > b.count; });
    std::printf("%zu allocations traced, %zu distinct call stacks\n", g_traceCount, groups.size());
    for (std::size_t g = 0; g < groups.size() && g < top; ++g) {
        const Trace& t = g_traces[groups[g].first];
        std::printf("\n#%zu: %zu allocations\n", g + 1, groups[g].count);
        // The shell commands write to the same output directly, so our buffered text has to go out
        // first to keep the order.
        std::fflush(stdout);
        // Frames past the allocator itself: the program's own through
        // addr2line (a run of them at a time), a library's by its symbol.
        Dl_info self{};
        dladdr(reinterpret_cast<void*>(&printAllocationTraces), &self);
        std::string batch;
        // Resolves the collected addresses with one addr2line process. The pid is spelled out
        // because /proc/self would mean addr2line itself.
        auto flush = [&] {
            if (batch.empty()) return;
            const std::string cmd = "addr2line -Cfpi -e /proc/" + std::to_string(getpid()) +
                                    "/exe" + batch + " | sed 's/^/    /'";
            if (std::system(cmd.c_str()) != 0) std::printf("    (addr2line failed)\n");
            std::fflush(stdout);
            batch.clear();
        };
        for (int k = 2; k < t.depth; ++k) {
            Dl_info info{};
            if (!dladdr(t.pc[k], &info) || !info.dli_fbase) continue;
            // A different load base means a shared library. The pending batch is printed first so
            // the frames stay in call order.
            if (info.dli_fbase != self.dli_fbase) {
                flush();
                std::printf("    %s in %s\n", info.dli_sname ? info.dli_sname : "?",
                            info.dli_fname ? info.dli_fname : "?");
                continue;
            }
            // A return address points past its call, so one byte less falls inside the call and
            // gives its source line. For example, 0x401235 with base 0x400000 becomes 0x1234.
            const auto pc = reinterpret_cast<std::uintptr_t>(t.pc[k]) - 1 -
                            reinterpret_cast<std::uintptr_t>(info.dli_fbase);
            char hex[32];
            std::snprintf(hex, sizeof hex, " 0x%llx", static_cast<unsigned long long>(pc));
            batch += hex;
        }
        flush();
    }
    std::fflush(stdout);
    // The next tracing session starts from an empty table.
    g_traceCount = 0;
    g_tracing.store(was);
}

// The first call fixes the unit and target; later ones can only lower the value, and the note
// moves with it. Runs of 5.0, 4.2 and 4.8 leave 4.2 with the second run's note.
void record(const std::string& name, double value, const std::string& unit, double target,
            const std::string& note) {
    auto& m = figures();
    auto it = m.find(name);
    if (it == m.end()) {
        order().push_back(name);
        m.emplace(name, Figure{value, unit, target, note});
    } else if (value < it->second.value) {
        it->second.value = value;
        it->second.note = note;
    }
}

void note(const std::string& line) {
    // Repetitions may pass the same line again, and it is printed once.
    for (const auto& n : notes())
        if (n == line) return;
    notes().push_back(line);
}

void printSummary() {
    // Without figures the notes are dropped too.
    if (order().empty()) return;
    std::printf("\n%-44s %12s %-8s %10s  %-6s %s\n", "Figure (best run)", "value", "unit", "target",
                "", "notes");
    std::printf("%s\n", std::string(110, '-').c_str());
    for (const auto& name : order()) {
        const Figure& f = figures().at(name);
        char target[32] = "";
        const char* verdict = "";
        if (f.target >= 0) {
            std::snprintf(target, sizeof target, "%.3g", f.target);
            // A value equal to its target still passes.
            verdict = f.value <= f.target ? "ok" : "MISSED";
        }
        std::printf("%-44s %12.4g %-8s %10s  %-6s %s\n", name.c_str(), f.value, f.unit.c_str(),
                    target, verdict, f.note.c_str());
    }
    for (const auto& n : notes()) std::printf("  * %s\n", n.c_str());
    std::fflush(stdout);
}

// A non-empty environment variable wins over the compiled-in assets path, whose parent is used:
// /src/assets gives /src. The working directory is the last resort.
std::filesystem::path sourceDir() {
    if (const char* env = std::getenv("VORLANTH_SOURCE"); env && *env) return env;
#ifdef VORLANTH_SOURCE_ASSETS
    return std::filesystem::path(VORLANTH_SOURCE_ASSETS).parent_path();
#else
    return std::filesystem::current_path();
#endif
}

std::filesystem::path programPath() {
    char buf[4096];
    // readlink() adds no terminator, so one byte is held back for it.
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    buf[n] = 0;
    return std::filesystem::path(buf).parent_path() / "vorlanth";
}

}  // namespace vlbench
