// The whole of circle 1 through the menus, from a data directory where
// circle 0 is won, with nothing but taps, holds and releases: home,
// chooser, circle 1, level 0, then each level climbed by its three-star
// replay and its win panel's next button; each boss level through its boss
// warning, the loading screen and the fight won by its replay; the last
// fight's next-circle panel back to the chooser (there is no circle 2 yet,
// so the one error line is the missing "2_0").
// The stored progress must show every level won, and the chooser must draw
// the three stars each replay earned.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/ui.hpp"
#include "support/harness.hpp"
#include "support/menu_run.hpp"

namespace {

namespace fs = std::filesystem;

constexpr int kLevels = 15;
bool isBossLevel(int l) { return l == 4 || l == 9 || l == 14; }

TEST(CircleOne, WonInOrderThroughTheMenusFromCircleZeroWon) {
    const fs::path replays = fs::path(VORLANTH_SOURCE_ASSETS) / "replays";
    for (int l = 0; l < kLevels; ++l) {
        const std::string level = "1_" + std::to_string(l);
        if (!fs::exists(replays / (level + "_3star.input")))
            GTEST_SKIP() << "circle 1 is not complete yet: no replay " << level << "_3star.input";
        if (isBossLevel(l) && !fs::exists(replays / ("Boss_" + level + "_3star.input")))
            GTEST_SKIP() << "no replay Boss_" << level << "_3star.input";
    }

    vltest::MenuRun run(vltest::tempDir("circle-one-run"));
    vl::Engine& e = run.engine();
    e.prefs.setInt("C0_Map_Unlock", 5);
    e.prefs.setInt("Circle_Unlock", 1);
    ASSERT_TRUE(e.scenes.load("HomeScreen"));
    ASSERT_TRUE(run.tap("Canvas/Play"));
    ASSERT_TRUE(run.inScene("ChooseMaps", 900));
    ASSERT_TRUE(run.tap("Canvas/Intro/Skip"));
    ASSERT_TRUE(run.tap("Canvas/Circles/Circle1"));
    ASSERT_TRUE(run.tap("Canvas/Levels/Group1/List/Content/Level0"));
    ASSERT_TRUE(run.tap("Canvas/LevelPanel/Panel/Yes"));

    for (int l = 0; l < kLevels; ++l) {
        const std::string level = "1_" + std::to_string(l);
        SCOPED_TRACE(level);
        ASSERT_TRUE(run.inScene(level, 900));
        // The level's first frame is the one its replay counts from.
        run.startReplay(replays / (level + "_3star.input"));
        run.frame();  // (the HUD closes its panels in its first frame)
        std::string panel = "HUD/Canvas/panel_Win";
        if (isBossLevel(l)) {
            ASSERT_TRUE(
                run.until([&] { return run.active("HUD/Canvas/panel_BossWarning"); }, 60 * 240));
            ASSERT_TRUE(run.tap("HUD/Canvas/panel_BossWarning/Card/btn_Ready"));
            ASSERT_TRUE(run.inScene("Loading03", 120));
            ASSERT_TRUE(run.inScene("Boss_" + level, 900));
            run.startReplay(replays / ("Boss_" + level + "_3star.input"));
            run.frame();
            if (l == kLevels - 1) panel = "HUD/Canvas/panel_WinToNextCircle";
        }
        ASSERT_TRUE(run.until([&] { return run.active(panel); }, 60 * 240));
        if (l < kLevels - 1) {
            ASSERT_TRUE(run.tap(panel + "/Card/btn_NextLevel"));
        }
    }
    // With no circle 2 yet, the next-circle button leads back to the chooser.
    ASSERT_TRUE(run.tap("HUD/Canvas/panel_WinToNextCircle/Card/btn_NextCircle"));
    ASSERT_TRUE(run.inScene("ChooseMaps", 900));
    // The chooser opens on its circles; circle 1's buttons draw their stars.
    ASSERT_TRUE(run.tap("Canvas/Circles/Circle1"));
    ASSERT_TRUE(run.until([&] { return run.active("Canvas/Levels/Group1"); }, 300));

    for (const auto& line : e.log.lines())
        if (line.level == vl::LogLevel::Error) {
            EXPECT_NE(line.text.find("\"2_0\""), std::string::npos)
                << "frame " << line.frame << ": " << line.text;
        }

    EXPECT_EQ(e.prefs.getInt("C1_Map_Unlock"), kLevels);
    for (int l = 0; l < kLevels; ++l) {
        const std::string i = std::to_string(l);
        SCOPED_TRACE("level " + i);
        EXPECT_EQ(e.prefs.getInt("C1_Deaths_" + i, -1), 0);
        EXPECT_GT(e.prefs.getInt("C1_BestTime_" + i), 0);
        EXPECT_LE(e.prefs.getInt("C1_BestTime_" + i), 140 + 20 * l);
        vl::Entity* stars = e.find("Canvas/Levels/Group1/List/Content/Level" + i + "/Stars");
        ASSERT_NE(stars, nullptr);
        ASSERT_NE(stars->getComponent<vl::Image>(), nullptr);
        EXPECT_EQ(stars->getComponent<vl::Image>()->sprite, "menu_stars_3");
    }
}

}  // namespace
