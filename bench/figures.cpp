#include "figures.hpp"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <vector>

namespace {

std::atomic<std::uint64_t> g_allocs{0};

struct Figure {
    double value;
    std::string unit;
    double target;
    std::string note;
};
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

void* countedAlloc(std::size_t n) {
    g_allocs.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* countedAlignedAlloc(std::size_t n, std::size_t align) {
    g_allocs.fetch_add(1, std::memory_order_relaxed);
    void* p = nullptr;
    if (posix_memalign(&p, align < sizeof(void*) ? sizeof(void*) : align, n ? n : 1) != 0)
        throw std::bad_alloc();
    return p;
}

}  // namespace

// Counting allocator for the whole benchmark program.
void* operator new(std::size_t n) { return countedAlloc(n); }
void* operator new[](std::size_t n) { return countedAlloc(n); }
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
    for (const auto& n : notes())
        if (n == line) return;
    notes().push_back(line);
}

void printSummary() {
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
            verdict = f.value <= f.target ? "ok" : "MISSED";
        }
        std::printf("%-44s %12.4g %-8s %10s  %-6s %s\n", name.c_str(), f.value, f.unit.c_str(),
                    target, verdict, f.note.c_str());
    }
    for (const auto& n : notes()) std::printf("  * %s\n", n.c_str());
    std::fflush(stdout);
}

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
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    buf[n] = 0;
    return std::filesystem::path(buf).parent_path() / "vorlanth";
}

}  // namespace vlbench
