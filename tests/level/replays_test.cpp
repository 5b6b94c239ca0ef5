// Every level of circles 0 and 1, and every boss fight, is won by its two
// replays, run headless through the real program: one careful run that dies
// on the way and one clean run that earns three stars. Checked from the
// dump: the win panel is open, the soul has won, and the deaths and lit
// stars are as the replay promises. A level that leads to a boss is not won
// on its own: its replays climb to the boss entry.
// A level started on its own has no progress store, so the star rule uses
// the limits of the first level (1 death, 140 s) and the soul has 2 lives.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "support/harness.hpp"

namespace {

struct ReplayCase {
    const char* level;
    const char* replay;  // in assets/replays
    int deaths;
    int stars;
    bool nextCircle;  // the circle's last level opens the next-circle panel
};

void PrintTo(const ReplayCase& c, std::ostream* os) { *os << c.replay; }

// A test's name from its replay file ("0_0_3star.input" -> "0_0_3star_input").
struct ReplayName {
    template <class Info>
    std::string operator()(const Info& info) const {
        std::string n = info.param.replay;
        for (char& ch : n)
            if (ch == '.') ch = '_';
        return n;
    }
};

class LevelReplays : public ::testing::TestWithParam<ReplayCase> {};

TEST_P(LevelReplays, WinsWithTheStatedDeathsAndStars) {
    const ReplayCase& c = GetParam();
    const std::string dir = vltest::tempDir(std::string("replays_") + c.replay);
    const std::string dump = dir + "/dump.json";
    // Long enough for any run of circle 0; the run stops there.
    const std::string cmd = std::string("\"") + VORLANTH_BINARY + "\" --headless --scene " +
                            c.level + " --input \"" + VORLANTH_SOURCE_ASSETS + "/replays/" +
                            c.replay + "\" --frames 12600 --data-dir \"" + dir + "\" --dump \"" +
                            dump + "\" > /dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::ifstream in(dump);
    ASSERT_TRUE(in.good()) << dump;
    const nlohmann::json d = nlohmann::json::parse(in);

    const std::string panel =
        c.nextCircle ? "HUD/Canvas/panel_WinToNextCircle" : "HUD/Canvas/panel_Win";
    const std::string otherPanel =
        c.nextCircle ? "HUD/Canvas/panel_Win" : "HUD/Canvas/panel_WinToNextCircle";
    const std::string starRow = panel + "/Card/Stars/Star";
    bool panelOpen = false, otherOpen = false, soulFound = false;
    int lit = 0;
    for (const auto& e : d["entities"]) {
        const std::string path = e["path"];
        if (path == panel) panelOpen = e["active"].get<bool>();
        if (path == otherPanel) otherOpen = e["active"].get<bool>();
        if (path.rfind(starRow, 0) == 0 && e["components"]["Image"]["sprite"] == "hud_star_on")
            ++lit;
        if (path == "Player") {
            soulFound = true;
            const auto& p = e["components"]["zPlayer"];
            EXPECT_TRUE(p["isWin"].get<bool>());
            EXPECT_FALSE(p["isDead"].get<bool>());
            EXPECT_EQ(p["deathCount"].get<int>(), c.deaths);
        }
    }
    EXPECT_TRUE(soulFound);
    EXPECT_TRUE(panelOpen) << panel;
    EXPECT_FALSE(otherOpen) << otherPanel;
    EXPECT_EQ(lit, c.stars);
}

INSTANTIATE_TEST_SUITE_P(
    CircleZero, LevelReplays,
    ::testing::Values(ReplayCase{"0_0", "0_0.input", 2, 2, false},
                      ReplayCase{"0_0", "0_0_3star.input", 0, 3, false},
                      ReplayCase{"0_1", "0_1.input", 2, 2, false},
                      ReplayCase{"0_1", "0_1_3star.input", 0, 3, false},
                      ReplayCase{"0_2", "0_2.input", 2, 2, false},
                      ReplayCase{"0_2", "0_2_3star.input", 0, 3, false},
                      ReplayCase{"0_3", "0_3.input", 2, 1, false},  // and over 140 s
                      ReplayCase{"0_3", "0_3_3star.input", 0, 3, false},
                      ReplayCase{"0_4", "0_4.input", 2, 1, true},  // and over 140 s
                      ReplayCase{"0_4", "0_4_3star.input", 0, 3, true},
                      // The boss fights: the win area each boss leaves behind.
                      ReplayCase{"Boss_1_4", "Boss_1_4.input", 2, 2, false},
                      ReplayCase{"Boss_1_4", "Boss_1_4_3star.input", 0, 3, false},
                      ReplayCase{"Boss_1_9", "Boss_1_9.input", 2, 2, false},
                      ReplayCase{"Boss_1_9", "Boss_1_9_3star.input", 0, 3, false},
                      // The circle's last fight: its win area ends the circle.
                      ReplayCase{"Boss_1_14", "Boss_1_14.input", 2, 2, true},
                      ReplayCase{"Boss_1_14", "Boss_1_14_3star.input", 0, 3, true}),
    ReplayName());

// Circle 1, levels 1 to 4.
INSTANTIATE_TEST_SUITE_P(CircleOne_0to4, LevelReplays,
                         ::testing::Values(ReplayCase{"1_0", "1_0.input", 2, 2, false},
                                           ReplayCase{"1_0", "1_0_3star.input", 0, 3, false},
                                           ReplayCase{"1_1", "1_1.input", 2, 2, false},
                                           ReplayCase{"1_1", "1_1_3star.input", 0, 3, false},
                                           ReplayCase{"1_2", "1_2.input", 2, 2, false},
                                           ReplayCase{"1_2", "1_2_3star.input", 0, 3, false},
                                           ReplayCase{"1_3", "1_3.input", 2, 2, false},
                                           ReplayCase{"1_3", "1_3_3star.input", 0, 3, false}),
                         ReplayName());

// Circle 1, levels 6 to 9.
INSTANTIATE_TEST_SUITE_P(CircleOne_5to9, LevelReplays,
                         ::testing::Values(ReplayCase{"1_5", "1_5.input", 2, 2, false},
                                           ReplayCase{"1_5", "1_5_3star.input", 0, 3, false},
                                           ReplayCase{"1_6", "1_6.input", 2, 2, false},
                                           ReplayCase{"1_6", "1_6_3star.input", 0, 3, false},
                                           ReplayCase{"1_7", "1_7.input", 2, 2, false},
                                           ReplayCase{"1_7", "1_7_3star.input", 0, 3, false},
                                           ReplayCase{"1_8", "1_8.input", 2, 2, false},
                                           ReplayCase{"1_8", "1_8_3star.input", 0, 3, false}),
                         ReplayName());

// Circle 1, levels 11 to 14.
INSTANTIATE_TEST_SUITE_P(CircleOne_10to14, LevelReplays,
                         ::testing::Values(ReplayCase{"1_10", "1_10.input", 2, 2, false},
                                           ReplayCase{"1_10", "1_10_3star.input", 0, 3, false},
                                           ReplayCase{"1_11", "1_11.input", 2, 2, false},
                                           ReplayCase{"1_11", "1_11_3star.input", 0, 3, false},
                                           ReplayCase{"1_12", "1_12.input", 2, 2, false},
                                           ReplayCase{"1_12", "1_12_3star.input", 0, 3, false},
                                           ReplayCase{"1_13", "1_13.input", 2, 2, false},
                                           ReplayCase{"1_13", "1_13_3star.input", 0, 3, false}),
                         ReplayName());

// A level that leads to a boss ends at its boss entry: its replays reach it
// with the soul alive and the boss warning open (its ready button goes on to
// the fight), and nothing after that, with the soul pressed under the
// ceiling for the rest of the run, kills it or wins the level.
struct BossEntryCase {
    const char* level;
    const char* replay;  // in assets/replays
    int deaths;
};

void PrintTo(const BossEntryCase& c, std::ostream* os) { *os << c.replay; }

class BossEntryReplays : public ::testing::TestWithParam<BossEntryCase> {};

TEST_P(BossEntryReplays, ReachTheBossWarningAlive) {
    const BossEntryCase& c = GetParam();
    const std::string dir = vltest::tempDir(std::string("replays_") + c.replay);
    const std::string dump = dir + "/dump.json";
    const std::string cmd = std::string("\"") + VORLANTH_BINARY + "\" --headless --scene " +
                            c.level + " --input \"" + VORLANTH_SOURCE_ASSETS + "/replays/" +
                            c.replay + "\" --frames 12600 --data-dir \"" + dir + "\" --dump \"" +
                            dump + "\" > /dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::ifstream in(dump);
    ASSERT_TRUE(in.good()) << dump;
    const nlohmann::json d = nlohmann::json::parse(in);
    EXPECT_EQ(d["scene"], c.level);
    bool warningOpen = false, winOpen = false, soulFound = false;
    for (const auto& e : d["entities"]) {
        const std::string path = e["path"];
        if (path == "HUD/Canvas/panel_BossWarning") warningOpen = e["active"].get<bool>();
        if (path == "HUD/Canvas/panel_Win" || path == "HUD/Canvas/panel_WinToNextCircle")
            winOpen = winOpen || e["active"].get<bool>();
        if (path == "Player") {
            soulFound = true;
            const auto& p = e["components"]["zPlayer"];
            EXPECT_FALSE(p["isWin"].get<bool>());
            EXPECT_FALSE(p["isDead"].get<bool>());
            EXPECT_EQ(p["deathCount"].get<int>(), c.deaths);
        }
    }
    EXPECT_TRUE(soulFound);
    EXPECT_TRUE(warningOpen);
    EXPECT_FALSE(winOpen);
}

INSTANTIATE_TEST_SUITE_P(CircleOne_0to4, BossEntryReplays,
                         ::testing::Values(BossEntryCase{"1_4", "1_4.input", 2},
                                           BossEntryCase{"1_4", "1_4_3star.input", 0}),
                         ReplayName());

INSTANTIATE_TEST_SUITE_P(CircleOne_5to9, BossEntryReplays,
                         ::testing::Values(BossEntryCase{"1_9", "1_9.input", 2},
                                           BossEntryCase{"1_9", "1_9_3star.input", 0}),
                         ReplayName());

INSTANTIATE_TEST_SUITE_P(CircleOne_10to14, BossEntryReplays,
                         ::testing::Values(BossEntryCase{"1_14", "1_14.input", 2},
                                           BossEntryCase{"1_14", "1_14_3star.input", 0}),
                         ReplayName());

}  // namespace
