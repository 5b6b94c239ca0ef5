#pragma once
// Recycled small blocks for things made and dropped many times a second
// (tweens and their callbacks, a shot's entities and their lists): a freed
// block goes on a free list of its size class, per thread, and is handed out
// again, so steady play asks the heap for nothing. Classes go in 16-byte
// steps up to kFineMax bytes, then in powers of two; blocks over kMaxPooled
// bytes go straight to the heap.
#include <cstddef>
#include <functional>
#include <new>
#include <string>
#include <type_traits>
#include <utility>

// Under AddressSanitizer entities and components come from the heap (a use
// after destruction is caught) and every pool block is a heap block of its
// own (a write past one is caught).
#if defined(__SANITIZE_ADDRESS__)
#define VL_OBJECTS_FROM_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VL_OBJECTS_FROM_HEAP 1
#endif
#endif
#ifndef VL_OBJECTS_FROM_HEAP
#define VL_OBJECTS_FROM_HEAP 0
#endif

namespace vl {

namespace pool {
inline constexpr std::size_t kFineMax = 512;
inline constexpr std::size_t kMaxPooled = 4096;
void* take(std::size_t bytes);
void give(void* p, std::size_t bytes) noexcept;
// Gives every size class at least a chunk's worth of free blocks (a few
// hundred KB in all, once), so a burst in play past what was freed, or a
// first block of a size, finds them there (the engine calls it after a
// scene switch's preparation).
void warm();
}  // namespace pool

// An allocator on the pool, for std::allocate_shared and containers.
template <class T>
struct PoolAllocator {
    using value_type = T;
    PoolAllocator() = default;
    template <class U>
    PoolAllocator(const PoolAllocator<U>&) noexcept {}
    // (T may itself be a pointer: a list of pointers in recycled blocks.)
    static constexpr std::size_t kSize = sizeof(T);  // NOLINT(bugprone-sizeof-expression)
    T* allocate(std::size_t n) { return static_cast<T*>(pool::take(n * kSize)); }
    void deallocate(T* p, std::size_t n) noexcept { pool::give(p, n * kSize); }
    template <class U>
    bool operator==(const PoolAllocator<U>&) const noexcept {
        return true;
    }
};

// A string in recycled blocks (for the builder's messages-to-be, made per
// entity and read only when something is wrong).
using PoolString = std::basic_string<char, std::char_traits<char>, PoolAllocator<char>>;

// A move-only callable that keeps callables of up to kInline bytes in
// itself and larger ones in a pool block: unlike std::function (16 bytes
// inline), a lambda holding a few references and values costs no heap.
template <class Sig>
class SmallFunction;

template <class R, class... A>
class SmallFunction<R(A...)> {
public:
    static constexpr std::size_t kInline = 48;

    SmallFunction() = default;
    SmallFunction(std::nullptr_t) {}
    template <class F, class D = std::decay_t<F>,
              class = std::enable_if_t<!std::is_same_v<D, SmallFunction> &&
                                       std::is_invocable_r_v<R, D&, A...>>>
    SmallFunction(F&& f) {
        if constexpr (std::is_same_v<D, std::function<R(A...)>> || std::is_pointer_v<D>) {
            if (!f) return;  // an empty one stays empty
        }
        if constexpr (sizeof(D) <= kInline && alignof(D) <= alignof(std::max_align_t) &&
                      std::is_nothrow_move_constructible_v<D>) {
            ::new (static_cast<void*>(buf_)) D(std::forward<F>(f));
            ops_ = &kInlineOps<D>;
        } else {
            void* p = pool::take(sizeof(D));
            try {
                ::new (p) D(std::forward<F>(f));
            } catch (...) {
                pool::give(p, sizeof(D));
                throw;
            }
            *reinterpret_cast<void**>(buf_) = p;
            ops_ = &kPooledOps<D>;
        }
    }
    SmallFunction(SmallFunction&& o) noexcept { take(o); }
    SmallFunction& operator=(SmallFunction&& o) noexcept {
        if (this != &o) {
            reset();
            take(o);
        }
        return *this;
    }
    SmallFunction(const SmallFunction&) = delete;
    SmallFunction& operator=(const SmallFunction&) = delete;
    ~SmallFunction() { reset(); }

    void reset() noexcept {
        if (ops_) ops_->destroy(buf_);
        ops_ = nullptr;
    }
    explicit operator bool() const { return ops_ != nullptr; }
    R operator()(A... a) const {
        return ops_->call(const_cast<unsigned char*>(buf_), std::forward<A>(a)...);
    }

private:
    struct Ops {
        R (*call)(void*, A&&...);
        void (*move)(void* from, void* to) noexcept;
        void (*destroy)(void*) noexcept;
    };
    template <class D>
    static constexpr Ops kInlineOps = {
        [](void* b, A&&... a) -> R { return (*static_cast<D*>(b))(std::forward<A>(a)...); },
        [](void* from, void* to) noexcept {
            ::new (to) D(std::move(*static_cast<D*>(from)));
            static_cast<D*>(from)->~D();
        },
        [](void* b) noexcept { static_cast<D*>(b)->~D(); }};
    template <class D>
    static constexpr Ops kPooledOps = {
        [](void* b, A&&... a) -> R { return (**static_cast<D**>(b))(std::forward<A>(a)...); },
        [](void* from, void* to) noexcept {
            *static_cast<void**>(to) = *static_cast<void**>(from);
        },
        [](void* b) noexcept {
            D* p = *static_cast<D**>(b);
            p->~D();
            pool::give(p, sizeof(D));
        }};

    void take(SmallFunction& o) noexcept {
        if (!o.ops_) return;
        o.ops_->move(o.buf_, buf_);
        ops_ = o.ops_;
        o.ops_ = nullptr;
    }

    alignas(std::max_align_t) unsigned char buf_[kInline];
    const Ops* ops_ = nullptr;
};

}  // namespace vl
