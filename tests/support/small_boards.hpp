#pragma once
// Three small boards (two best times, one death count) and three
// achievements over them, for tests of the boards' store and screens; and
// a fixture with an empty scene, its own data directory and those boards.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "platform/leaderboard.hpp"
#include "support/harness.hpp"

namespace vltest {

inline void declareSmallBoards(vl::Leaderboards& lb) {
    lb.declareBoards({{"a_bt", "0-1", vl::BoardKind::Time, 1000},
                      {"b_bt", "0-2", vl::BoardKind::Time, 1000},
                      {"a_d", "0-1", vl::BoardKind::Count, 0}});
    lb.declareAchievements({{"both", "Both", "", {{"a_bt", INT64_MAX}, {"b_bt", INT64_MAX}}},
                            {"fast", "Fast", "", {{"a_bt", 30000}}},
                            {"clean", "Clean", "", {{"a_d", 0}}}});
}

class SmallBoardsTest : public ::testing::Test {
protected:
    explicit SmallBoardsTest(const std::string& tag) : h(config(tag)) {}
    static vl::EngineConfig config(const std::string& tag) {
        vl::EngineConfig c;
        c.dataDir = tempDir(tag);
        return c;
    }
    void SetUp() override {
        ASSERT_TRUE(h.loadText(R"({ "entities": [] })"));
        declareSmallBoards(lb());
    }
    vl::Leaderboards& lb() { return *h.engine.subsystem<vl::Leaderboards>(); }

    Harness h;
};

}  // namespace vltest
