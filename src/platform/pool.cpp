#include "platform/pool.hpp"

namespace vl::pool {

namespace {

constexpr std::size_t kStep = 16;
constexpr std::size_t kFineClasses = kFineMax / kStep;
// 1024, 2048, 4096 above the fine ones.
constexpr std::size_t kCoarseClasses = 3;
constexpr std::size_t kClasses = kFineClasses + kCoarseClasses;
static_assert(kFineMax << kCoarseClasses == kMaxPooled);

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

std::size_t classOf(std::size_t bytes) {
    if (bytes <= kFineMax) return (bytes + kStep - 1) / kStep - 1;
    std::size_t c = kFineClasses, size = kFineMax * 2;
    while (size < bytes) {
        size *= 2;
        ++c;
    }
    return c;
}

std::size_t sizeOfClass(std::size_t c) {
    return c < kFineClasses ? (c + 1) * kStep : kFineMax << (c - kFineClasses + 1);
}

}  // namespace

void* take(std::size_t bytes) {
    if (bytes == 0) bytes = 1;
    if (bytes > kMaxPooled || gone) return ::operator new(bytes);
    Block*& h = lists.head[classOf(bytes)];
    if (Block* b = h) {
        h = b->next;
        return b;
    }
    return ::operator new(sizeOfClass(classOf(bytes)));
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
