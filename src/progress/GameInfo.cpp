/*
 * Defines the identifiers of the per-level boards, one array for best times and one for deaths in
 * each circle. An array position is the zero-based level, so index 4 of circle 1 is "c1_l5_bt".
 */
#include "progress/GameInfo.hpp"

const std::array<std::string, 5> GameInfo::C0_leaderboard_BestTime = {
    "c0_l1_bt", "c0_l2_bt", "c0_l3_bt", "c0_l4_bt", "c0_l5_bt"};
const std::array<std::string, 5> GameInfo::C0_leaderboard_Deaths = {"c0_l1_d", "c0_l2_d", "c0_l3_d",
                                                                    "c0_l4_d", "c0_l5_d"};
const std::array<std::string, 15> GameInfo::C1_leaderboard_BestTime = {
    "c1_l1_bt",  "c1_l2_bt",  "c1_l3_bt",  "c1_l4_bt",  "c1_l5_bt",
    "c1_l6_bt",  "c1_l7_bt",  "c1_l8_bt",  "c1_l9_bt",  "c1_l10_bt",
    "c1_l11_bt", "c1_l12_bt", "c1_l13_bt", "c1_l14_bt", "c1_l15_bt"};
// Must keep the length of the time table: the score reporter checks an index against that size for
// both.
const std::array<std::string, 15> GameInfo::C1_leaderboard_Deaths = {
    "c1_l1_d", "c1_l2_d",  "c1_l3_d",  "c1_l4_d",  "c1_l5_d",  "c1_l6_d",  "c1_l7_d", "c1_l8_d",
    "c1_l9_d", "c1_l10_d", "c1_l11_d", "c1_l12_d", "c1_l13_d", "c1_l14_d", "c1_l15_d"};
