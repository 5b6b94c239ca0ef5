// Every level of circles 0 and 1, and the boss fights of circle 1, is won
// by its two replays, run headless through the real program: one careful
// run that dies on the way and one clean run that earns three stars (a boss
// level's replays end at its boss entry). Checked from the dump: the win
// panel (or the boss warning) is open, the soul has won, and the deaths and
// lit stars are as the replay promises.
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
    // A boss level: the replay ends at the boss entry, whose warning opens
    // (no win panel, no win yet; `stars` is not checked).
    bool bossEntry = false;
};

void PrintTo(const ReplayCase& c, std::ostream* os) { *os << c.replay; }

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

    if (c.bossEntry) {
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
        return;
    }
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
    [](const auto& info) {
        std::string n = info.param.replay;
        for (char& ch : n)
            if (ch == '.') ch = '_';
        return n;
    });

INSTANTIATE_TEST_SUITE_P(CircleOne_10to14, LevelReplays,
                         ::testing::Values(ReplayCase{"1_10", "1_10.input", 2, 2, false},
                                           ReplayCase{"1_10", "1_10_3star.input", 0, 3, false},
                                           ReplayCase{"1_11", "1_11.input", 2, 2, false},
                                           ReplayCase{"1_11", "1_11_3star.input", 0, 3, false},
                                           ReplayCase{"1_12", "1_12.input", 2, 2, false},
                                           ReplayCase{"1_12", "1_12_3star.input", 0, 3, false},
                                           ReplayCase{"1_13", "1_13.input", 2, 2, false},
                                           ReplayCase{"1_13", "1_13_3star.input", 0, 3, false},
                                           // The circle's last level ends at the wolf boss's entry.
                                           ReplayCase{"1_14", "1_14.input", 2, 0, false, true},
                                           ReplayCase{"1_14", "1_14_3star.input", 0, 0, false,
                                                      true}),
                         [](const auto& info) {
                             std::string n = info.param.replay;
                             for (char& ch : n)
                                 if (ch == '.') ch = '_';
                             return n;
                         });

}  // namespace
