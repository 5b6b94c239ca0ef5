#pragma once
// Standard library parts that some toolchains the game builds with lack.
// Include this in place of <coroutine> and <memory_resource>, and where a
// floating-point std::from_chars is called.
//
// The browser build's libc++ (emscripten 3.1) has <coroutine> only as
// <experimental/coroutine>, <memory_resource> only as
// <experimental/memory_resource> (without its pool resources), and
// std::from_chars for integers only. There the missing names are supplied
// under their standard names, so the code using them is the same on every
// platform; everywhere else this header is just the standard headers.
#include <charconv>

#if defined(__EMSCRIPTEN__) && defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 14000

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <experimental/coroutine>
#include <experimental/memory_resource>
#include <experimental/unordered_map>
#include <new>
#include <string>
#include <vector>

namespace std {

using std::experimental::coroutine_handle;
using std::experimental::coroutine_traits;
using std::experimental::noop_coroutine;
using std::experimental::suspend_always;
using std::experimental::suspend_never;

namespace pmr {

using std::experimental::pmr::memory_resource;
using std::experimental::pmr::new_delete_resource;
using std::experimental::pmr::polymorphic_allocator;
template <class K, class V, class H = std::hash<K>, class E = std::equal_to<K>>
using unordered_map = std::experimental::pmr::unordered_map<K, V, H, E>;

// Free lists by size class over chunks from operator new; all of it goes
// back when the pool does. Not thread-safe, as the standard one. (libc++'s
// experimental new_delete_resource refuses alignments above 8, so it is not
// the upstream here.)
class unsynchronized_pool_resource : public memory_resource {
public:
    unsynchronized_pool_resource() = default;
    unsynchronized_pool_resource(const unsynchronized_pool_resource&) = delete;
    unsynchronized_pool_resource& operator=(const unsynchronized_pool_resource&) = delete;
    ~unsynchronized_pool_resource() override { release(); }

    void release() {
        for (auto& [p, bytes] : chunks_) upstreamFree(p, bytes, alignof(std::max_align_t));
        chunks_.clear();
        for (auto& f : free_) f = nullptr;
    }

private:
    static constexpr std::size_t kMinBlock = 16, kClasses = 7;  // 16 .. 1024 bytes
    static constexpr std::size_t kChunkBlocks = 64;
    struct Node {
        Node* next;
    };

    static void* upstream(std::size_t bytes, std::size_t align) {
        return ::operator new(bytes, std::align_val_t(align));
    }
    static void upstreamFree(void* p, std::size_t bytes, std::size_t align) {
        ::operator delete(p, bytes, std::align_val_t(align));
    }

    static std::size_t sizeClass(std::size_t bytes) {
        std::size_t c = 0, block = kMinBlock;
        while (block < bytes) block <<= 1, ++c;
        return c;
    }

    void* do_allocate(std::size_t bytes, std::size_t align) override {
        const std::size_t c = sizeClass(bytes > align ? bytes : align);
        if (c >= kClasses || align > alignof(std::max_align_t)) return upstream(bytes, align);
        if (!free_[c]) {
            const std::size_t block = kMinBlock << c, size = block * kChunkBlocks;
            char* chunk = static_cast<char*>(upstream(size, alignof(std::max_align_t)));
            chunks_.emplace_back(chunk, size);
            for (std::size_t i = kChunkBlocks; i-- > 0;)
                free_[c] = new (chunk + i * block) Node{free_[c]};
        }
        Node* n = free_[c];
        free_[c] = n->next;
        return n;
    }

    void do_deallocate(void* p, std::size_t bytes, std::size_t align) override {
        const std::size_t c = sizeClass(bytes > align ? bytes : align);
        if (c >= kClasses || align > alignof(std::max_align_t)) {
            upstreamFree(p, bytes, align);
            return;
        }
        free_[c] = new (p) Node{free_[c]};
    }

    bool do_is_equal(const memory_resource& other) const noexcept override {
        return this == &other;
    }

    Node* free_[kClasses] = {};
    std::vector<std::pair<void*, std::size_t>> chunks_;
};

}  // namespace pmr

// Decimal and scientific forms only, as from_chars' default format: no
// leading blank or '+', no "0x" form. On a result out of range the value is
// left as it was.
inline from_chars_result from_chars(const char* first, const char* last, double& value) {
    const char* p = first;
    if (p != last && *p == '-') ++p;
    if (p == last || !(static_cast<unsigned>(*p - '0') < 10 || *p == '.' || *p == 'i' ||
                       *p == 'I' || *p == 'n' || *p == 'N'))
        return {first, errc::invalid_argument};
    // "0x..." reads as the 0 alone.
    const bool hexLike = p + 1 < last && p[0] == '0' && (p[1] == 'x' || p[1] == 'X');
    const std::string text(first, hexLike ? p + 1 : last);
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(text.c_str(), &end);
    if (end == text.c_str()) return {first, errc::invalid_argument};
    const char* stop = first + (end - text.c_str());
    if (errno == ERANGE && (v > 1 || v < -1 || v == 0)) return {stop, errc::result_out_of_range};
    value = v;
    return {stop, errc{}};
}

}  // namespace std

#else
#include <coroutine>
#include <memory_resource>
#endif
