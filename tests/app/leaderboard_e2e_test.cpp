// End to end through the program: the real leaderboard server on loopback
// (its SQLite file in a temp dir), the game binary run headless with
// --leaderboard and an empty data directory, signing in on the home screen
// and playing circle 0 through the menus with the three-star replays. The
// server must then hold exactly the bests the game saved: each circle-0
// board this player's stored time (in milliseconds) and deaths, nothing on
// any other board. The server is stopped however the test ends.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/input_script.hpp"
#include "platform/prefs.hpp"
#include "progress/GameInfo.hpp"
#include "support/harness.hpp"
#include "support/leaderboard_server.hpp"
#include "support/menu_run.hpp"

namespace {

namespace fs = std::filesystem;
using vl::json;

std::string readText(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Circle 0 through the menus as one input script for the program: worked
// out on an engine in this process (the device's own boards, which change
// no timing), with the sign-in on the home screen's first frame and half a
// second for its answer before the first tap.
std::string circleZeroScript(const fs::path& dataDir, int& frames) {
    const fs::path assets = VORLANTH_SOURCE_ASSETS;
    vltest::MenuRun run(dataDir.string());
    vl::Engine& e = run.engine();
    std::string login;
    auto fail = [&](const std::string& why) {
        ADD_FAILURE() << why;
        return std::string();
    };
    if (!e.scenes.load("Splash") || !run.inScene("HomeScreen", 600)) return fail("no home screen");
    login = vlapp::formatEvent(vlapp::InputEvent{vlapp::timeAfterStep(e.time, run.kDt),
                                                 vlapp::EventKind::Call, 0, "Stores",
                                                 "LeaderBoardController.LoginGameCenter"}) +
            "\n";
    for (int i = 0; i < 30; ++i) run.frame();  // the sign-in answers before the menus go on
    if (!run.tap("Canvas/Play") || !run.inScene("ChooseMaps", 900) ||
        !run.tap("Canvas/Intro/Skip") || !run.tap("Canvas/Circles/Circle0") ||
        !run.tap("Canvas/Levels/Group0/List/Content/Level0") ||
        !run.tap("Canvas/LevelPanel/Panel/Yes"))
        return fail("the menus did not lead to level 0_0");
    for (int l = 0; l < 5; ++l) {
        const std::string level = "0_" + std::to_string(l);
        if (!run.inScene(level, 900)) return fail(level + " did not start");
        run.startReplay(assets / "replays" / (level + "_3star.input"));
        run.frame();
        const std::string panel =
            l < 4 ? "HUD/Canvas/panel_Win" : "HUD/Canvas/panel_WinToNextCircle";
        if (!run.until([&] { return run.active(panel); }, 60 * 240))
            return fail(level + " was not won");
        if (l < 4 && !run.tap(panel + "/Card/btn_NextLevel")) return fail(level + ": no next");
    }
    frames = static_cast<int>(e.time.frameCount()) + 30;
    return login + run.scriptText();
}

TEST(LeaderboardEndToEnd, CircleZeroPlayedByTheProgramLeavesTheServerHoldingTheSavedBests) {
    const fs::path assets = VORLANTH_SOURCE_ASSETS;
    for (int l = 0; l < 5; ++l)
        if (!fs::exists(assets / "replays" / ("0_" + std::to_string(l) + "_3star.input")))
            GTEST_SKIP() << "circle 0 has no replays yet";
    const fs::path dir = vltest::tempDir("lb-e2e");
    int frames = 0;
    const std::string script = circleZeroScript(dir / "script-data", frames);
    ASSERT_FALSE(script.empty());
    std::ofstream(dir / "circle0.input") << script;

    vltest::LeaderboardServer server(dir.string());
    ASSERT_GT(server.port(), 0) << "the leaderboard server did not start";
    const fs::path data = dir / "data";
    const std::string cmd =
        std::string("\"") + VORLANTH_BINARY + "\" --headless --data-dir \"" + data.string() +
        "\" --leaderboard " + server.url() + " --input \"" + (dir / "circle0.input").string() +
        "\" --frames " + std::to_string(frames) + " >\"" + (dir / "log.txt").string() + "\" 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd << "\n" << readText(dir / "log.txt");
    const std::string log = readText(dir / "log.txt");
    EXPECT_NE(log.find("Login thanh cong nha cu"), std::string::npos) << log;

    // What the game saved, and the account it signed in with.
    const std::map<std::string, int> saved = vl::Prefs::decode(readText(data / "prefs.json"));
    const json account = json::parse(readText(data / "leaderboard_account.json"), nullptr, false);
    ASSERT_TRUE(account.is_object() && account["token"].is_string());
    const std::string token = account["token"];
    EXPECT_EQ(log.find(token.substr(token.find('.') + 1)), std::string::npos);  // never printed

    auto board = [&](const std::string& id) {
        const json b = server.get("/v1/boards/" + id + "?top=10&around=0", token);
        EXPECT_TRUE(b.is_object()) << id;
        return b;
    };
    for (int l = 0; l < 5; ++l) {
        SCOPED_TRACE("level 0_" + std::to_string(l));
        const std::string i = std::to_string(l);
        ASSERT_TRUE(saved.contains("C0_BestTime_" + i) && saved.contains("C0_Deaths_" + i));
        const int time = saved.at("C0_BestTime_" + i);
        const int deaths = saved.at("C0_Deaths_" + i);
        ASSERT_GT(time, 0);
        const auto li = static_cast<std::size_t>(l);
        for (const auto& [id, score] :
             {std::pair{GameInfo::C0_leaderboard_BestTime[li], std::int64_t{time} * 1000},
              std::pair{GameInfo::C0_leaderboard_Deaths[li], std::int64_t{deaths}}}) {
            const json b = board(id);
            EXPECT_EQ(b["players"], 1) << id;
            ASSERT_TRUE(b["mine"].is_object()) << id << ": " << b.dump();
            EXPECT_EQ(b["mine"]["score"], score) << id;
            EXPECT_EQ(b["mine"]["rank"], 1) << id;
            ASSERT_EQ(b["top"].size(), 1u) << id;
            EXPECT_EQ(b["top"][0]["name"], account["name"]) << id;
        }
    }
    // Nothing on the boards of a circle not played.
    for (const auto* table : {&GameInfo::C1_leaderboard_BestTime, &GameInfo::C1_leaderboard_Deaths})
        for (const std::string& id : *table) {
            const json b = board(id);
            EXPECT_EQ(b["players"], 0) << id;
            EXPECT_TRUE(b["mine"].is_null()) << id;
        }
    EXPECT_FALSE(server.stop()) << "the server did not leave on SIGTERM";
}

}  // namespace
