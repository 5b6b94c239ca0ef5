#pragma once
// Liveness-checked references.
//
// Every entity and component owns a small shared token that points back at
// it. A Ref keeps the token, not the object, so once the object is destroyed
// (the token is cleared) the Ref reads as empty instead of dangling.
#include <cstddef>
#include <memory>

#include "platform/pool.hpp"

namespace vl {

struct LiveToken {
    void* ptr = nullptr;
};

class Object {
public:
    Object()
        : token_(std::allocate_shared<LiveToken>(PoolAllocator<LiveToken>(), LiveToken{this})) {}
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object() { token_->ptr = nullptr; }

    // Entities and components come from recycled blocks, their tokens too:
    // a shot made and destroyed every second costs the heap nothing once
    // play has settled. (Under AddressSanitizer they come from the heap, so
    // a use after destruction is still caught.)
    static void* operator new(std::size_t bytes) {
#if VL_OBJECTS_FROM_HEAP
        return ::operator new(bytes);
#else
        return pool::take(bytes);
#endif
    }
    static void operator delete(void* p, std::size_t bytes) noexcept {
#if VL_OBJECTS_FROM_HEAP
        (void)bytes;
        ::operator delete(p);
#else
        pool::give(p, bytes);
#endif
    }
    // Over-aligned types: the heap.
    static void* operator new(std::size_t bytes, std::align_val_t a) {
        return ::operator new(bytes, a);
    }
    static void operator delete(void* p, std::size_t, std::align_val_t a) noexcept {
        // The unsized form: clang declares sized deallocation only when asked to.
        ::operator delete(p, a);
    }

    const std::shared_ptr<LiveToken>& liveToken() const { return token_; }
    // Cleared when the object is destroyed (end of frame), before its memory goes.
    bool alive() const { return token_->ptr != nullptr; }
    void markDead() { token_->ptr = nullptr; }

private:
    std::shared_ptr<LiveToken> token_;
};

template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* p) { reset(p); }
    template <class U>
    Ref(const Ref<U>& o) : token_(o.token()), ptr_(o.raw()) {}

    void reset(T* p = nullptr) {
        ptr_ = p;
        token_ = p ? static_cast<const Object*>(p)->liveToken() : nullptr;
    }
    T* get() const { return (token_ && token_->ptr) ? ptr_ : nullptr; }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const Ref& o) const { return get() == o.get(); }
    bool operator==(const T* p) const { return get() == p; }
    Ref& operator=(T* p) {
        reset(p);
        return *this;
    }

    // For conversions between Ref types; do not dereference raw() directly.
    const std::shared_ptr<LiveToken>& token() const { return token_; }
    T* raw() const { return ptr_; }

private:
    std::shared_ptr<LiveToken> token_;
    T* ptr_ = nullptr;
};

}  // namespace vl
