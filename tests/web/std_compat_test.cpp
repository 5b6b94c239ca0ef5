// The browser build's standard library stand-ins (platform/std_compat.hpp),
// compiled with emscripten and run under node by scripts/test-web.sh. On
// other toolchains the header is the standard library itself.
#include "platform/std_compat.hpp"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

int failures = 0, passes = 0;

void expect(bool ok, const std::string& what) {
    if (ok) {
        ++passes;
        return;
    }
    ++failures;
    std::printf("FAIL %s\n", what.c_str());
}

// from_chars on doubles: what it reads, where it stops, what it reports.
void fromChars() {
    struct Case {
        const char* text;
        std::errc ec;
        std::size_t used;  // characters read
        double value;      // the value after the call (it starts at 7)
    };
    const double inf = HUGE_VAL;
    const Case cases[] = {
        {"1.5", std::errc{}, 3, 1.5},
        {"-0.25e2", std::errc{}, 7, -25},
        {"12abc", std::errc{}, 2, 12},
        {".5", std::errc{}, 2, 0.5},
        {"1e400", std::errc::result_out_of_range, 5, 7},
        {"+1", std::errc::invalid_argument, 0, 7},  // no leading '+'
        {" 1", std::errc::invalid_argument, 0, 7},  // nor blank
        {"", std::errc::invalid_argument, 0, 7},
        {"abc", std::errc::invalid_argument, 0, 7},
        {"0x10", std::errc{}, 1, 0},  // the decimal 0, not hex
        {"-0x1p3", std::errc{}, 2, 0},
        {"inf", std::errc{}, 3, inf},
        {"-", std::errc::invalid_argument, 0, 7},
    };
    for (const Case& c : cases) {
        double v = 7;
        const char* end = c.text + std::strlen(c.text);
        const auto [p, ec] = std::from_chars(c.text, end, v);
        const std::string name = std::string("from_chars(\"") + c.text + "\")";
        expect(ec == c.ec, name + " status");
        expect(p == c.text + c.used, name + " stops after " + std::to_string(c.used));
        expect(v == c.value, name + " value " + std::to_string(v));
    }
    // Only [first, last) is read: digits after `last` are not part of it.
    const char* s = "123456";
    double v = 0;
    const auto r = std::from_chars(s, s + 3, v);
    expect(r.ptr == s + 3 && v == 123, "from_chars stops at last");
}

// The pool resource: blocks of every size class are distinct, reusable and
// aligned; large and over-aligned ones go upstream; release() frees all.
void pool() {
    std::pmr::unsynchronized_pool_resource pool;
    std::vector<std::pair<void*, std::size_t>> blocks;
    for (std::size_t size : {1u, 8u, 16u, 24u, 100u, 1024u, 1025u, 5000u})
        for (int i = 0; i < 100; ++i) {
            void* p = pool.allocate(size, alignof(std::max_align_t));
            expect(reinterpret_cast<std::uintptr_t>(p) % alignof(std::max_align_t) == 0,
                   "aligned block of " + std::to_string(size));
            std::memset(p, static_cast<int>(size & 0xff), size);
            blocks.emplace_back(p, size);
        }
    bool intact = true;
    for (const auto& [p, size] : blocks)
        for (std::size_t i = 0; i < size; ++i)
            intact = intact && static_cast<unsigned char*>(p)[i] == (size & 0xff);
    expect(intact, "blocks do not overlap");
    void* freed = blocks.front().first;
    pool.deallocate(freed, blocks.front().second, alignof(std::max_align_t));
    expect(pool.allocate(blocks.front().second, alignof(std::max_align_t)) == freed,
           "a freed block is reused");
    void* wide = pool.allocate(64, 64);
    expect(reinterpret_cast<std::uintptr_t>(wide) % 64 == 0, "over-aligned block");
    pool.deallocate(wide, 64, 64);

    // As the physics uses it: a map whose nodes come from the pool.
    std::pmr::unordered_map<std::uint64_t, std::uint32_t> map{&pool};
    for (std::uint32_t i = 0; i < 10000; ++i) map[i * 7919ull] = i;
    for (std::uint32_t i = 0; i < 10000; i += 2) map.erase(i * 7919ull);
    for (std::uint32_t i = 0; i < 10000; ++i) map[i * 104729ull] = i;
    bool found = true;
    for (std::uint32_t i = 1; i < 10000; i += 2) found = found && map.at(i * 7919ull) == i;
    // Key 0 was erased with the even ones and comes back with the second set.
    expect(found && map.size() == 5000 + 10000, "a pooled map keeps its entries");
    map.clear();
    pool.release();
}

// Coroutines through the std names.
struct Task {
    struct promise_type {
        int value = 0;
        Task get_return_object() {
            return {std::coroutine_handle<promise_type>::from_promise(*this)};
        }
        std::suspend_always initial_suspend() { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        std::suspend_always yield_value(int v) {
            value = v;
            return {};
        }
        void return_void() {}
        void unhandled_exception() {}
    };
    std::coroutine_handle<promise_type> h;
};

Task counter() {
    for (int i = 1; i <= 3; ++i) co_yield i;
}

void coroutines() {
    Task t = counter();
    int sum = 0;
    while (true) {
        t.h.resume();
        if (t.h.done()) break;
        sum += t.h.promise().value;
    }
    t.h.destroy();
    expect(sum == 6, "a coroutine yields 1, 2, 3");
}

}  // namespace

int main() {
    try {
        fromChars();
        pool();
        coroutines();
    } catch (const std::exception& e) {
        expect(false, std::string("threw: ") + e.what());
    }
    std::printf("%d passed, %d failed\n", passes, failures);
    return failures ? 1 : 0;
}
