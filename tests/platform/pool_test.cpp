// Recycled blocks and the small callable built on them: blocks come back
// for reuse, and a callable's captures live and die exactly once whether
// they sit inline or in a block.
#include "platform/pool.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

TEST(Pool, AFreedBlockIsHandedOutAgainForTheSameSizeClass) {
    void* a = vl::pool::take(40);
    vl::pool::give(a, 40);
    EXPECT_EQ(vl::pool::take(33), a);  // 33 and 40 bytes share a class
    void* big = vl::pool::take(vl::pool::kMaxPooled + 1);
    vl::pool::give(big, vl::pool::kMaxPooled + 1);
    vl::pool::give(a, 33);
}

TEST(Pool, BlocksTakenTogetherAreAlignedAndNeverOverlap) {
    // More blocks of a class than one chunk holds, fine classes and coarse:
    // each filled with its own byte, and every byte still its own after all.
    for (const std::size_t bytes : {std::size_t{16}, std::size_t{40}, vl::pool::kFineMax,
                                    std::size_t{1000}, vl::pool::kMaxPooled}) {
        SCOPED_TRACE(bytes);
        std::vector<unsigned char*> blocks;
        for (int i = 0; i < 300; ++i) {
            auto* p = static_cast<unsigned char*>(vl::pool::take(bytes));
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % alignof(std::max_align_t), 0u);
            std::memset(p, i & 0xff, bytes);
            blocks.push_back(p);
        }
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            const auto fill = static_cast<unsigned char>(i & 0xff);
            EXPECT_EQ(std::count(blocks[i], blocks[i] + bytes, fill),
                      static_cast<std::ptrdiff_t>(bytes))
                << "block " << i;
        }
        for (unsigned char* p : blocks) vl::pool::give(p, bytes);
    }
}

TEST(Pool, SmallFunctionKeepsItsCapturesAliveOnceAcrossMoves) {
    auto token = std::make_shared<int>(7);
    struct Case {
        const char* what;
        bool large;
    };
    for (const Case c : {Case{"inline", false}, Case{"in a block", true}}) {
        SCOPED_TRACE(c.what);
        {
            std::array<char, 100> padding{};
            vl::SmallFunction<int(int)> f;
            if (c.large)
                f = [token, padding](int x) { return *token + x + padding[0]; };
            else
                f = [token](int x) { return *token + x; };
            EXPECT_EQ(token.use_count(), 2);
            vl::SmallFunction<int(int)> g(std::move(f));
            EXPECT_FALSE(f);
            ASSERT_TRUE(g);
            EXPECT_EQ(g(1), 8);
            EXPECT_EQ(token.use_count(), 2);
            g = nullptr;
            EXPECT_EQ(token.use_count(), 1);
            g = [token](int x) { return x * *token; };
            EXPECT_EQ(g(2), 14);
        }
        EXPECT_EQ(token.use_count(), 1);
    }
    // An empty std::function makes an empty callable.
    vl::SmallFunction<void()> empty = std::function<void()>{};
    EXPECT_FALSE(empty);
}

}  // namespace
