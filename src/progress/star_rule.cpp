/*
 * Awards 1 to 3 stars with inclusive limits: index 4 allows 5 deaths and 220 seconds.
 */
#include "progress/star_rule.hpp"

int starRule(int levelIndex, long long deaths, double seconds) {
    const long long level = levelIndex;
    int stars = 1;
    if (deaths <= level + 1) ++stars;
    if (seconds <= static_cast<double>(140 + 20 * level)) ++stars;
    return stars;
}
