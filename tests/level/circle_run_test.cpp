// The whole of circle 0 through the menus, from an empty data directory,
// with nothing but taps, holds and releases: splash, home, chooser, circle
// 0, level 0, then each level climbed by its three-star replay and its win
// panel's next button, up to the circle's end. The stored progress must
// show every level won.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "app/input_script.hpp"
#include "app/session.hpp"
#include "platform/ui.hpp"
#include "support/harness.hpp"
#include "support/menu_run.hpp"

namespace {

namespace fs = std::filesystem;
using CircleRun = vltest::MenuRun;

void expectCircleWon(const vl::json& prefs) {
    auto get = [&](const std::string& k) { return prefs.contains(k) ? prefs[k].get<int>() : -1; };
    EXPECT_EQ(get("C0_Map_Unlock"), 5);
    EXPECT_EQ(get("Circle_Unlock"), 1);
    for (int l = 0; l < 5; ++l) {
        const std::string i = std::to_string(l);
        EXPECT_EQ(get("C0_Deaths_" + i), 0) << "level " << l;
        EXPECT_GT(get("C0_BestTime_" + i), 0) << "level " << l;
        EXPECT_LE(get("C0_BestTime_" + i), 140 + 20 * l) << "level " << l;
    }
}

TEST(CircleZero, WonInOrderThroughTheMenusFromAnEmptyDataDirectory) {
    const fs::path assets = VORLANTH_SOURCE_ASSETS;
    for (int l = 0; l < 5; ++l)
        if (!fs::exists(assets / "replays" / ("0_" + std::to_string(l) + "_3star.input")))
            GTEST_SKIP() << "circle 0 is not complete yet";

    CircleRun run(vltest::tempDir("circle-run"));
    vl::Engine& e = run.engine();
    ASSERT_TRUE(e.scenes.load("Splash"));
    ASSERT_TRUE(run.inScene("HomeScreen", 600));
    ASSERT_TRUE(run.tap("Canvas/Play"));
    ASSERT_TRUE(run.inScene("ChooseMaps", 900));
    ASSERT_TRUE(run.tap("Canvas/Intro/Skip"));
    ASSERT_TRUE(run.tap("Canvas/Circles/Circle0"));
    ASSERT_TRUE(run.tap("Canvas/Levels/Group0/List/Content/Level0"));
    ASSERT_TRUE(run.tap("Canvas/LevelPanel/Panel/Yes"));

    for (int l = 0; l < 5; ++l) {
        const std::string level = "0_" + std::to_string(l);
        SCOPED_TRACE(level);
        ASSERT_TRUE(run.inScene(level, 900));
        // The level's first frame is the one its replay counts from.
        run.startReplay(assets / "replays" / (level + "_3star.input"));
        const std::string panel =
            l < 4 ? "HUD/Canvas/panel_Win" : "HUD/Canvas/panel_WinToNextCircle";
        // (The HUD closes its panels in its first frame.)
        run.frame();
        ASSERT_TRUE(run.until([&] { return run.active(panel); }, 60 * 240));
        if (l < 4) {
            ASSERT_TRUE(run.tap(panel + "/Card/btn_NextLevel"));
        }
    }

    vl::json prefs = vl::json::object();
    for (const auto& [k, v] : e.prefs.all()) prefs[k] = v;
    expectCircleWon(prefs);
    for (const auto& line : e.log.lines()) {
        EXPECT_NE(line.level, vl::LogLevel::Error) << "frame " << line.frame << ": " << line.text;
    }

    // The same taps, holds and releases as one script for the program itself,
    // from another empty data directory.
    const fs::path dir = vltest::tempDir("circle-run-program");
    std::ofstream(dir / "circle0.input") << run.scriptText();
    const std::string cmd =
        std::string("\"") + VORLANTH_BINARY + "\" --headless --data-dir \"" +
        (dir / "data").string() + "\" --input \"" + (dir / "circle0.input").string() +
        "\" --frames " + std::to_string(e.time.frameCount() + 30) + " --dump \"" +
        (dir / "dump.json").string() + "\" >\"" + (dir / "log.txt").string() + "\" 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::ifstream in(dir / "dump.json");
    const vl::json dump = vl::json::parse(in, nullptr, false);
    ASSERT_TRUE(dump.is_object());
    EXPECT_EQ(dump["scenesLoaded"].back(), "0_4");
    expectCircleWon(dump["prefs"]);
}

}  // namespace
