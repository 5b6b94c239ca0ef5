// The way into each boss fight and out of it, through the menus, with
// taps, holds and releases only: chooser, circle 1, the boss level climbed
// by its replay to the boss entry, the warning's ready button, the loading
// screen, the fight won by its replay and the win panel it opens (the
// circle's last fight opens the next-circle panel); the stored progress
// shows it won.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/input_script.hpp"
#include "app/session.hpp"
#include "level/zPlayer.hpp"
#include "platform/ui.hpp"
#include "support/harness.hpp"
#include "support/menu_run.hpp"

namespace {

namespace fs = std::filesystem;
using vltest::MenuRun;

struct FlowCase {
    int level;          // index in circle 1
    const char* panel;  // the win panel the fight opens
};

void PrintTo(const FlowCase& c, std::ostream* os) { *os << "1_" << c.level; }

class BossFlow : public ::testing::TestWithParam<FlowCase> {};

TEST_P(BossFlow, FromTheChooserThroughTheWarningAndLoadingIntoTheFightAndWon) {
    const FlowCase& c = GetParam();
    const std::string level = "1_" + std::to_string(c.level), idx = std::to_string(c.level);
    const fs::path replays = fs::path(VORLANTH_SOURCE_ASSETS) / "replays";
    MenuRun run(vltest::tempDir("boss-flow-" + idx));
    vl::Engine& e = run.engine();
    // Circle 0 won and circle 1 open up to the boss level, as a player who got there has it.
    e.prefs.setInt("C0_Map_Unlock", 5);
    e.prefs.setInt("Circle_Unlock", 1);
    e.prefs.setInt("C1_Map_Unlock", c.level);
    ASSERT_TRUE(e.scenes.load("HomeScreen"));
    ASSERT_TRUE(run.tap("Canvas/Play"));
    ASSERT_TRUE(run.inScene("ChooseMaps", 900));
    ASSERT_TRUE(run.tap("Canvas/Intro/Skip"));
    ASSERT_TRUE(run.tap("Canvas/Circles/Circle1"));
    ASSERT_TRUE(run.until([&] { return run.active("Canvas/Levels/Group1"); }, 300));
    // The level may sit past the edge of the list: scroll to it as a finger would.
    auto* list = e.find("Canvas/Levels/Group1/List")->getComponent<vl::ScrollView>();
    ASSERT_NE(list, nullptr);
    bool tapped = false;
    for (float at = 0; at <= 1.0f && !tapped; at += 0.05f) {
        list->horizontalNormalizedPosition = at;
        run.frame();
        tapped = run.tap("Canvas/Levels/Group1/List/Content/Level" + idx, 1);
    }
    ASSERT_TRUE(tapped);
    ASSERT_TRUE(run.tap("Canvas/LevelPanel/Panel/Yes"));

    ASSERT_TRUE(run.inScene(level, 900));
    // The level's clean climb where it has one.
    const fs::path climb = fs::exists(replays / (level + "_3star.input"))
                               ? replays / (level + "_3star.input")
                               : replays / (level + ".input");
    run.startReplay(climb);
    run.frame();
    ASSERT_TRUE(run.until([&] { return run.active("HUD/Canvas/panel_BossWarning"); }, 60 * 240));
    ASSERT_TRUE(run.tap("HUD/Canvas/panel_BossWarning/Card/btn_Ready"));
    ASSERT_TRUE(run.inScene("Loading03", 120));
    ASSERT_TRUE(run.inScene("Boss_" + level, 900));
    run.startReplay(replays / ("Boss_" + level + "_3star.input"));
    run.frame();
    ASSERT_TRUE(
        run.until([&] { return run.active(std::string("HUD/Canvas/") + c.panel); }, 60 * 120));
    ASSERT_TRUE(zPlayer::instance);
    EXPECT_TRUE(zPlayer::instance->isWin);
    EXPECT_EQ(zPlayer::instance->deathCount, 0);

    // Stored: the boss level won (the next level open), its time and deaths kept.
    EXPECT_EQ(e.prefs.getInt("C1_Map_Unlock"), c.level + 1);
    EXPECT_EQ(e.prefs.getInt("C1_Deaths_" + idx, -1), 0);
    EXPECT_GT(e.prefs.getInt("C1_BestTime_" + idx), 0);
    EXPECT_LT(e.prefs.getInt("C1_BestTime_" + idx), 90);
    for (const auto& line : e.log.lines()) EXPECT_NE(line.level, vl::LogLevel::Error) << line.text;
}

INSTANTIATE_TEST_SUITE_P(Circle1, BossFlow,
                         ::testing::Values(FlowCase{4, "panel_Win"}, FlowCase{9, "panel_Win"},
                                           FlowCase{14, "panel_WinToNextCircle"}),
                         [](const auto& info) {
                             return "Boss_1_" + std::to_string(info.param.level);
                         });

}  // namespace
