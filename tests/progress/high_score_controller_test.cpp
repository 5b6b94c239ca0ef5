// The high-score store: first-run values, key choice by circle and level,
// out-of-table levels, and the comparisons the level flow makes on a win.
#include <gtest/gtest.h>

#include <climits>

#include "platform/engine.hpp"
#include "progress/zHighScoreController.hpp"
#include "support/harness.hpp"
#include "support/stores.hpp"

namespace {

// Drives the high-score store through its getters and setters and checks the results against the
// raw preference keys underneath, so both key names and values are pinned. The store fills in its
// first-run values when the scene is loaded, so whatever a test puts in the preferences beforehand
// decides what gets filled. From then on the getters, the setters and the win helper work on those
// same preferences.
const std::string kScores = vltest::storesScene({.map = false});

class HighScores : public ::testing::Test {
protected:
    // Kept apart from SetUp so that a test can write preferences before the store exists. A failed
    // ASSERT here returns from this helper only, not from the calling test.
    void start() {
        ASSERT_TRUE(h.loadText(kScores, "HomeScreen"));
        ASSERT_TRUE(zHighScoreController::instance);
    }
    zHighScoreController& scores() { return *zHighScoreController::instance; }
    vl::Prefs& prefs() { return h.engine.prefs; }
    // What the level flow does on a win.
    void win(int circle, int level, float seconds, int deaths) {
        // The comparison uses the full float, but the stored value loses its fraction: 47.8 is
        // stored as 47, and a later 47.2 is not less than 47. The first-run value 2147483647 lets
        // an ordinary first time through.
        if (seconds < static_cast<float>(scores().GetHighScore_BestTime(circle, level)))
            scores().SetHighScore_BestTime(circle, level, static_cast<int>(seconds));
        if (deaths < scores().GetHighScore_Deaths(circle, level))
            scores().SetHighScore_Deaths(circle, level, deaths);
    }
    vltest::Harness h;
};

TEST_F(HighScores, FirstRunMarksEveryLevelUnwonAndTheEndlessBests) {
    start();
    int levelKeys = 0;
    for (const auto& [prefix, count] : {std::pair{"C0_BestTime_", 5},
                                        {"C0_Deaths_", 5},
                                        {"C1_BestTime_", 25},
                                        {"C1_Deaths_", 25}})
        for (int i = 0; i < count; ++i, ++levelKeys) {
            const std::string key = prefix + std::to_string(i);
            ASSERT_TRUE(prefs().hasKey(key)) << key;
            EXPECT_EQ(prefs().getInt(key), 2147483647) << key;
        }
    // 5 + 5 + 25 + 25 keys, which proves that the nested loops really visited every group.
    EXPECT_EQ(levelKeys, 60);
    EXPECT_FALSE(prefs().hasKey("C0_BestTime_5"));
    EXPECT_FALSE(prefs().hasKey("C1_Deaths_25"));
    EXPECT_EQ(prefs().getInt("Endless_BestTime"), 2147483647);
    // Written as a subtraction because 2147483648 does not fit an int, so the lowest int cannot be
    // written as one negated literal.
    EXPECT_EQ(prefs().getInt("Endless_BestScore"), -2147483647 - 1);
    EXPECT_EQ(scores().GetBestScoreOfEndless(), INT_MIN);
    EXPECT_EQ(scores().C1_Deaths.at(24), "C1_Deaths_24");
    // The 60 level keys plus the two endless ones; a stray extra key would fail here.
    EXPECT_EQ(prefs().all().size(), 62u);
}

TEST_F(HighScores, OnlyEachGroupsTestKeyDecidesTheFirstRunValues) {
    prefs().setInt("C0_BestTime_0", 30);  // circle 0 looks at its time key ...
    prefs().setInt("C1_BestTime_0", 55);  // ... circle 1 at its deaths key, which is missing
    prefs().setInt("Endless_BestTime", 12);
    start();
    EXPECT_EQ(prefs().getInt("C0_BestTime_0"), 30);
    // One key found at index 0 skips the whole group, so the missing deaths keys stay missing and
    // the getter reads 0 for them.
    EXPECT_FALSE(prefs().hasKey("C0_Deaths_3"));
    EXPECT_EQ(scores().GetHighScore_Deaths(0, 3), 0);
    // The 55 is overwritten: with C1_Deaths_0 missing, both circle 1 groups are filled again,
    // including times that were already there.
    EXPECT_EQ(prefs().getInt("C1_BestTime_0"), 2147483647);
    EXPECT_EQ(prefs().getInt("C1_Deaths_0"), 2147483647);
    EXPECT_EQ(prefs().getInt("Endless_BestTime"), 12);
    EXPECT_FALSE(prefs().hasKey("Endless_BestScore"));
}

TEST_F(HighScores, CircleZeroUsesItsOwnKeysAndEveryOtherCircleTheCircleOneKeys) {
    start();
    struct Case {
        int circle, level;
        const char *timeKey, *deathKey;
    } cases[] = {{0, 2, "C0_BestTime_2", "C0_Deaths_2"},
                 {1, 2, "C1_BestTime_2", "C1_Deaths_2"},
                 {3, 2, "C1_BestTime_2", "C1_Deaths_2"},
                 {1, 24, "C1_BestTime_24", "C1_Deaths_24"}};
    // Each write gets a new number, 101 to 108, so circle 3 cannot pass on what circle 1 left
    // under the same key.
    int v = 100;
    for (const Case& c : cases) {
        scores().SetHighScore_BestTime(c.circle, c.level, ++v);
        EXPECT_EQ(prefs().getInt(c.timeKey), v) << c.timeKey;
        EXPECT_EQ(scores().GetHighScore_BestTime(c.circle, c.level), v);
        scores().SetHighScore_Deaths(c.circle, c.level, ++v);
        EXPECT_EQ(prefs().getInt(c.deathKey), v) << c.deathKey;
        EXPECT_EQ(scores().GetHighScore_Deaths(c.circle, c.level), v);
    }
}

TEST_F(HighScores, LevelsOutsideTheTablesReadZeroAndWriteNothing) {
    start();
    const auto before = prefs().all();
    // Level 5 is out of range for circle 0 although circle 1's tables reach 24, so this also
    // catches a fall-through to the wrong table. Circle 2 is checked against circle 1's 25
    // entries.
    for (const auto& [circle, level] : {std::pair{0, 5}, {0, -1}, {1, 25}, {2, 40}, {1, -3}}) {
        scores().SetHighScore_BestTime(circle, level, 9);
        scores().SetHighScore_Deaths(circle, level, 9);
        EXPECT_EQ(scores().GetHighScore_BestTime(circle, level), 0) << circle << "/" << level;
        EXPECT_EQ(scores().GetHighScore_Deaths(circle, level), 0) << circle << "/" << level;
    }
    // Comparing the whole map catches a write under any key, not just the expected ones.
    EXPECT_EQ(prefs().all(), before);
}

TEST_F(HighScores, AWinStoresOnlyWhatIsBetter) {
    start();
    win(0, 1, 47.8f, 2);  // first win
    EXPECT_EQ(scores().GetHighScore_BestTime(0, 1), 47);
    EXPECT_EQ(scores().GetHighScore_Deaths(0, 1), 2);
    win(0, 1, 47.2f, 3);  // not less than 47, more deaths
    EXPECT_EQ(scores().GetHighScore_BestTime(0, 1), 47);
    EXPECT_EQ(scores().GetHighScore_Deaths(0, 1), 2);
    win(0, 1, 47.0f, 1);  // equal time stores nothing; fewer deaths does
    EXPECT_EQ(scores().GetHighScore_BestTime(0, 1), 47);
    EXPECT_EQ(scores().GetHighScore_Deaths(0, 1), 1);
    win(0, 1, 30.9f, 1);
    EXPECT_EQ(scores().GetHighScore_BestTime(0, 1), 30);
    // After a reset of the whole store nothing counts as better until a store is made again.
    prefs().deleteAll();
    // With the keys gone the getters read 0, and neither 5.0 < 0 nor 0 < 0 holds.
    win(0, 1, 5.0f, 0);
    EXPECT_EQ(scores().GetHighScore_BestTime(0, 1), 0);
    EXPECT_FALSE(prefs().hasKey("C0_Deaths_1"));
    // The endless setters are called directly, without the win helper's comparison, so they work
    // even with their keys deleted.
    scores().SetBestTimeOfEndless(88);
    scores().SetBestScoreOfEndless(-4);
    EXPECT_EQ(scores().GetBestTimeOfEndless(), 88);
    EXPECT_EQ(scores().GetBestScoreOfEndless(), -4);
}

}  // namespace
