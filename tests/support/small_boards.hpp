#pragma once
// Three small boards (two best times, one death count) and three
// achievements over them, for tests of the boards' store and screens.
#include <climits>

#include "platform/leaderboard.hpp"

namespace vltest {

inline void declareSmallBoards(vl::Leaderboards& lb) {
    lb.declareBoards({{"a_bt", "0-1", vl::BoardKind::Time, 1000},
                      {"b_bt", "0-2", vl::BoardKind::Time, 1000},
                      {"a_d", "0-1", vl::BoardKind::Count, 0}});
    lb.declareAchievements({{"both", "Both", "", {{"a_bt", INT64_MAX}, {"b_bt", INT64_MAX}}},
                            {"fast", "Fast", "", {{"a_bt", 30000}}},
                            {"clean", "Clean", "", {{"a_d", 0}}}});
}

}  // namespace vltest
