// The recorded replay of the first playable level (kept as a test scene)
// wins it in a headless run of the program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "support/harness.hpp"

TEST(Replay, ZeroZeroReplayWinsTheLevel) {
    const std::string dir = vltest::tempDir("replay");
    const std::string dump = dir + "/dump.json";
    // Paths are quoted for the shell, and a temporary directory serves as the data directory as
    // well as holding the dump.
    const std::string cmd = std::string("\"") + VORLANTH_BINARY + "\" --headless --scene-file \"" +
                            VORLANTH_TEST_SCENES + "/level_play_0_0.json\" --input \"" +
                            VORLANTH_TEST_SCENES +
                            "/level_play_0_0.input\" --frames 1080 --data-dir \"" + dir +
                            "\" --dump \"" + dump + "\" > /dev/null 2>&1";
    // The program's own output is discarded, so the command is printed on failure to let it be run
    // by hand. The dump is read only after a zero exit status.
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::ifstream in(dump);
    ASSERT_TRUE(in.good());
    const nlohmann::json d = nlohmann::json::parse(in);
    // All start false, so a dump that lacks the player or the win panel fails the test instead of
    // passing unnoticed.
    bool panelOpen = false, won = false, found = false;
    for (const auto& e : d["entities"]) {
        if (e["path"] == "HUD/Canvas/panel_Win") panelOpen = e["active"].get<bool>();
        if (e["path"] == "Player") {
            found = true;
            won = e["components"]["zPlayer"]["isWin"].get<bool>();
            EXPECT_EQ(e["components"]["zPlayer"]["deathCount"], 0);
        }
    }
    EXPECT_TRUE(found);
    EXPECT_TRUE(panelOpen);
    EXPECT_TRUE(won);
}
