// The trigger broadphase and the pair table against plain answers: every
// overlapping pair with a trigger in it exactly once, whatever the mix of
// sizes and spacing; the table finds what it holds through any run of
// inserts and erases.
#include "platform/trigger_broadphase.hpp"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <utility>

#include "platform/pair_table.hpp"

namespace {

using Box = vl::TriggerBroadphase::Box;

struct Layout {
    const char* name;
    int count;
    float spread;         // boxes' lower corners within [0, spread)^2
    float small, big;     // sizes: most boxes up to `small`, some up to `big`
    int bigEveryNth;      // 0: none big
    int triggerEveryNth;  // 1: all triggers
};

TEST(TriggerBroadphase, FindsEveryOverlapWithATriggerOnce) {
    const Layout layouts[] = {
        {"dense small triggers", 400, 10, 0.6f, 0.6f, 0, 1},
        {"triggers among solids of every size", 300, 20, 0.5f, 12.0f, 7, 3},
        {"mostly big", 120, 15, 0.3f, 8.0f, 2, 2},
        {"far apart (a sparse level)", 150, 5000, 1.0f, 1.0f, 0, 1},
        {"all in one spot", 60, 0.01f, 0.2f, 0.2f, 0, 1},
        {"a line of thin walls", 200, 40, 0.1f, 30.0f, 3, 2},
        {"one box", 1, 1, 1, 1, 0, 1},
    };
    std::mt19937 rng(7);
    for (const Layout& l : layouts) {
        SCOPED_TRACE(l.name);
        std::uniform_real_distribution<float> pos(0, l.spread), small(0.0f, l.small),
            big(0.0f, l.big);
        std::vector<Box> boxes;
        std::vector<bool> trigger;
        vl::TriggerBroadphase bp;
        for (int run = 0; run < 2; ++run) {  // a second tick on the same arrays
            boxes.clear();
            trigger.clear();
            bp.clear();
            for (int i = 0; i < l.count; ++i) {
                const bool isBig = l.bigEveryNth && i % l.bigEveryNth == 0;
                const float x = pos(rng), y = pos(rng);
                const float w = isBig ? big(rng) : small(rng), h = isBig ? big(rng) : small(rng);
                boxes.push_back({x, y, x + w, y + h});
                trigger.push_back(i % l.triggerEveryNth == 0);
                bp.add(boxes.back(), static_cast<std::uint32_t>(100 + i), trigger.back());
            }
            std::set<std::pair<std::uint32_t, std::uint32_t>> want, got;
            for (std::size_t i = 0; i < boxes.size(); ++i)
                for (std::size_t j = i + 1; j < boxes.size(); ++j) {
                    const Box &a = boxes[i], &b = boxes[j];
                    if ((trigger[i] || trigger[j]) && a.lox <= b.hix && b.lox <= a.hix &&
                        a.loy <= b.hiy && b.loy <= a.hiy)
                        want.insert({static_cast<std::uint32_t>(100 + i),
                                     static_cast<std::uint32_t>(100 + j)});
                }
            int calls = 0;
            bp.findPairs([&](std::uint32_t a, std::uint32_t b) {
                ++calls;
                EXPECT_LT(a, b) << "the box added first comes first";
                got.insert({a, b});
            });
            EXPECT_EQ(got, want);
            EXPECT_EQ(calls, static_cast<int>(got.size())) << "a pair reported twice";
        }
    }
}

TEST(PairTable, KeepsWhatItHoldsThroughInsertsAndErases) {
    vl::PairTable t;
    std::map<std::uint64_t, std::uint32_t> want;
    std::mt19937_64 rng(11);
    // Few distinct keys, so runs of colliding slots form and get erased
    // from the middle.
    std::uniform_int_distribution<std::uint64_t> key(1, 3000);
    for (int step = 0; step < 200000; ++step) {
        const std::uint64_t k = key(rng) << (step % 3 == 0 ? 32 : 0);
        if (want.count(k)) {
            EXPECT_EQ(t.find(k), want[k]);
            t.erase(k);
            want.erase(k);
            ASSERT_EQ(t.find(k), vl::PairTable::kMissing);
        } else {
            t.insert(k, static_cast<std::uint32_t>(step));
            want[k] = static_cast<std::uint32_t>(step);
        }
        ASSERT_EQ(t.size(), want.size());
    }
    for (const auto& [k, v] : want) EXPECT_EQ(t.find(k), v);
    t.erase(999999);  // not there: nothing happens
    EXPECT_EQ(t.size(), want.size());
}

}  // namespace
