#include "platform/pool.hpp"

#include <algorithm>
#include <atomic>
#include <cstddef>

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

// Set once a thread's lists are gone (a plain flag needs no destruction).
thread_local bool gone = false;

#if VL_OBJECTS_FROM_HEAP
// Under AddressSanitizer every block is a heap block of its own (so a
// write past one is caught), handed back to the heap when the thread ends;
// blocks freed after that go straight back to the heap.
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
#else
// Otherwise blocks are cut from chunks of about kChunkBytes, so a list
// that runs dry costs one heap allocation for many blocks. Chunks are never
// handed back: a block may outlive the thread that cut it (a static freed
// at exit), so every chunk stays listed here, where a leak checker sees it
// held. A thread's blocks freed after its lists are gone are dropped; one
// asked for then is a chunk of its own.
constexpr std::size_t kChunkBytes = 8192;
struct alignas(std::max_align_t) Chunk {
    Chunk* next;
};
std::atomic<Chunk*> chunks{nullptr};

unsigned char* newChunk(std::size_t bytes) {
    auto* c = static_cast<Chunk*>(::operator new(sizeof(Chunk) + bytes));
    c->next = chunks.load(std::memory_order_relaxed);
    while (!chunks.compare_exchange_weak(c->next, c, std::memory_order_release,
                                         std::memory_order_relaxed)) {
    }
    return reinterpret_cast<unsigned char*>(c + 1);
}

struct Lists {
    Block* head[kClasses] = {};
    // Blocks cut for each class, and how many of them are on its list.
    std::size_t cut[kClasses] = {};
    std::size_t free[kClasses] = {};
    ~Lists() { gone = true; }
};
#endif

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

#if !VL_OBJECTS_FROM_HEAP
std::size_t blocksPerChunk(std::size_t c) {
    return std::max<std::size_t>(2, kChunkBytes / sizeOfClass(c));
}

// Cuts a chunk for the class and puts all its blocks on the list (the
// first block on top); returns the chunk.
unsigned char* cutChunk(std::size_t c) {
    const std::size_t size = sizeOfClass(c);
    const std::size_t n = blocksPerChunk(c);
    unsigned char* mem = newChunk(n * size);
    Block*& h = lists.head[c];
    for (std::size_t i = n; i-- > 0;) {
        auto* b = reinterpret_cast<Block*>(mem + i * size);
        b->next = h;
        h = b;
    }
    lists.free[c] += n;
    lists.cut[c] += n;
    return mem;
}
#endif

}  // namespace

void* take(std::size_t bytes) {
    if (bytes == 0) bytes = 1;
    if (bytes > kMaxPooled) return ::operator new(bytes);
    const std::size_t c = classOf(bytes);
#if VL_OBJECTS_FROM_HEAP
    if (gone) return ::operator new(bytes);
    Block*& h = lists.head[c];
    if (Block* b = h) {
        h = b->next;
        return b;
    }
    return ::operator new(sizeOfClass(c));
#else
    if (gone) return newChunk(sizeOfClass(c));
    Block*& h = lists.head[c];
    if (Block* b = h) {
        h = b->next;
        --lists.free[c];
        return b;
    }
    // A fresh chunk: the first block is the answer, the rest go on the list.
    unsigned char* mem = cutChunk(c);
    auto* first = reinterpret_cast<Block*>(mem);
    h = first->next;
    --lists.free[c];
    return mem;
#endif
}

void give(void* p, std::size_t bytes) noexcept {
    if (!p) return;
    if (bytes == 0) bytes = 1;
    if (bytes > kMaxPooled) {
        ::operator delete(p);
        return;
    }
    if (gone) {
#if VL_OBJECTS_FROM_HEAP
        ::operator delete(p);
#endif
        return;
    }
    Block* b = static_cast<Block*>(p);
    const std::size_t c = classOf(bytes);
    Block*& h = lists.head[c];
    b->next = h;
    h = b;
#if !VL_OBJECTS_FROM_HEAP
    ++lists.free[c];
#endif
}

void warm() {
#if !VL_OBJECTS_FROM_HEAP
    if (gone) return;
    for (std::size_t c = 0; c < kClasses; ++c) {
        // As many spare as are in use (the scene's own and what the
        // preparation made), and a chunk's worth at least.
        const std::size_t inUse = lists.cut[c] - lists.free[c];
        const std::size_t want = std::max(blocksPerChunk(c), inUse);
        while (lists.free[c] < want) cutChunk(c);
    }
#endif
}

}  // namespace vl::pool
