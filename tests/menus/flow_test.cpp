// The way from the splash into a level, played by the real program with an
// input script that only taps controls: splash, home, chooser, circle 0,
// level 0, confirmation, level 0_0. A dump after each step shows where the
// game is. Winning the levels and going on through their win panels is
// played by tests/level/circle_run_test.cpp.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "support/harness.hpp"

namespace {

using vltest::dumpEntity;

namespace fs = std::filesystem;
using nlohmann::json;

const char* kScript = R"(# splash -> home -> chooser -> circle 0 -> level 0 -> 0_0
2.5 tap Canvas/Play
3.5 tap Canvas/Intro/Skip
4.0 tap Canvas/Circles/Circle0
6.5 tap Canvas/Levels/Group0/List/Content/Level0
7.0 tap Canvas/LevelPanel/Panel/Yes
)";

struct PlayResult {
    json dump;
    int exitCode = -1;
};

// Plays the script for `frames` frames of 1/60 s in a fresh data directory.
PlayResult play(const fs::path& dir, int frames) {
    const fs::path data = dir / ("data" + std::to_string(frames));
    const fs::path out = dir / ("dump" + std::to_string(frames) + ".json");
    const std::string cmd = std::string("\"") + VORLANTH_BINARY + "\" --headless --data-dir \"" +
                            data.string() + "\" --input \"" + (dir / "flow.input").string() +
                            "\" --frames " + std::to_string(frames) + " --dump \"" + out.string() +
                            "\" >\"" + (dir / "log.txt").string() + "\" 2>&1";
    PlayResult r;
    r.exitCode = std::system(cmd.c_str());
    std::ifstream in(out);
    if (in) r.dump = json::parse(in, nullptr, false);
    return r;
}

bool activeIn(const json& dump, const std::string& path) {
    const json* e = dumpEntity(dump, path);
    return e && e->value("active", false);
}

bool hasScene(const std::string& name) {
    std::error_code ec;
    return fs::exists(fs::path(VORLANTH_SOURCE_ASSETS) / "scenes" / (name + ".json"), ec);
}

TEST(MenuFlow, FromTheSplashIntoTheFirstLevel) {
    if (!hasScene("0_0")) GTEST_SKIP() << "no level 0_0 yet";
    const fs::path dir = vltest::tempDir("menus-flow-script");
    std::ofstream(dir / "flow.input") << kScript;

    struct Step {
        int frames;
        const char* scene;
        const char* activePath;  // an entity that must be active then ("" for none)
    };
    const Step steps[] = {
        {60, "Splash", "Canvas/Title"},
        {144, "HomeScreen", "Canvas/Play"},
        {192, "ChooseMaps", "Canvas/Intro"},  // the first opening plays the story
        {372, "ChooseMaps", "Canvas/Levels/Group0/List/Content/Level0"},
        {408, "ChooseMaps", "Canvas/LevelPanel"},
        {450, "0_0", "HUD"},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(testing::Message() << "after " << st.frames << " frames");
        const PlayResult r = play(dir, st.frames);
        ASSERT_EQ(r.exitCode, 0);
        ASSERT_TRUE(r.dump.is_object());
        EXPECT_EQ(r.dump.value("scene", ""), st.scene);
        if (*st.activePath) {
            EXPECT_TRUE(activeIn(r.dump, st.activePath)) << st.activePath;
        }
        if (st.frames == 192) {
            EXPECT_FALSE(activeIn(r.dump, "Canvas/Levels"));
        }
    }
}

TEST(MenuFlow, MenuScenesStartedOnTheirOwnCarryOn) {
    const fs::path dir = vltest::tempDir("menus-alone");
    for (const char* scene : {"ChooseMaps", "Loading02", "Loading03"}) {
        SCOPED_TRACE(scene);
        const fs::path out = dir / (std::string(scene) + ".json");
        const std::string cmd = std::string("\"") + VORLANTH_BINARY +
                                "\" --headless --data-dir \"" + (dir / scene).string() +
                                "\" --scene " + scene + " --frames 30 --dump \"" + out.string() +
                                "\" >/dev/null 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        std::ifstream in(out);
        const json dump = json::parse(in, nullptr, false);
        ASSERT_TRUE(dump.is_object());
        EXPECT_EQ(dump.value("scene", ""), "ChooseMaps");
        bool logged = false;
        for (const auto& l : dump["log"])
            logged |= l.value("text", "").find("the progress store (zMapController) is missing") !=
                      std::string::npos;
        EXPECT_TRUE(logged);
    }
}

}  // namespace
