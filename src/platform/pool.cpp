#include "platform/pool.hpp"

namespace vl::pool {

namespace {

constexpr std::size_t kStep = 16;
constexpr std::size_t kClasses = kMaxPooled / kStep;

struct Block {
    Block* next;
};

// Set once a thread's lists are gone (a plain flag needs no destruction):
// blocks freed after that go straight back to the heap.
thread_local bool gone = false;

// One thread's free lists; what they hold goes back to the heap when the
// thread ends.
struct Lists {
    Block* head[kClasses] = {};
    ~Lists() {
        gone = true;
        for (Block*& h : head)
            while (h) {
                Block* b = h;
                h = b->next;
                ::operator delete(b);
            }
    }
};

thread_local Lists lists;

std::size_t classOf(std::size_t bytes) { return (bytes + kStep - 1) / kStep - 1; }

}  // namespace

void* take(std::size_t bytes) {
    if (bytes == 0) bytes = 1;
    if (bytes > kMaxPooled || gone) return ::operator new(bytes);
    Block*& h = lists.head[classOf(bytes)];
    if (Block* b = h) {
        h = b->next;
        return b;
    }
    return ::operator new((classOf(bytes) + 1) * kStep);
}

void give(void* p, std::size_t bytes) noexcept {
    if (!p) return;
    if (bytes == 0) bytes = 1;
    if (bytes > kMaxPooled || gone) {
        ::operator delete(p);
        return;
    }
    Block* b = static_cast<Block*>(p);
    Block*& h = lists.head[classOf(bytes)];
    b->next = h;
    h = b;
}

}  // namespace vl::pool
