#include "progress/star_rule.hpp"

#include <gtest/gtest.h>

#include <climits>

namespace {

// The win panel passes the HUD's float seconds, the chooser the stored whole
// seconds; both go through the one rule.
TEST(StarRule, DeathsAndTimeAgainstTheLevelsLimits) {
    struct Case {
        int level;
        long long deaths;
        double seconds;
        int stars;
    };
    const Case cases[] = {
        {0, 1, 140, 3},           {0, 2, 140, 2},     {0, 1, 141, 2},
        {0, 2, 141, 1},           {0, 1, 140.01f, 2}, {0, 0, 0, 3},
        {1, 2, 160, 3},           {2, 3, 180, 3},     {2, 4, 180, 2},
        {2, 4, 180.5f, 1},        {2, 3, 180.5f, 2},  {2, 4, 181, 1},
        {4, 5, 220, 3},           {4, 6, 220, 2},     {4, 6, 220.5f, 1},
        {9, 10, 320, 3},          {9, 11, 321, 1},    {14, 15, 420, 3},
        {24, 25, 620, 3},         {24, 26, 620, 2},   {24, 26, 621, 1},
        {0, INT_MAX, INT_MAX, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(starRule(c.level, c.deaths, c.seconds), c.stars)
            << "level " << c.level << ", " << c.deaths << " deaths, " << c.seconds << " s";
}

}  // namespace
