// A windowed session played with real pointer and key events (xdotool under
// Xvfb) from the home screen through the chooser into the first level,
// recorded with --record, then replayed headless from the recording: the
// replay ends in the same scene, with the same stored progress and the soul
// where the session left it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "menus/zChooseMapsController.hpp"
#include "platform/ui.hpp"
#include "support/harness.hpp"

namespace {

using vltest::readFile;

namespace fs = std::filesystem;
using nlohmann::json;

constexpr int kWidth = 540, kHeight = 960;

bool have(const char* tool) {
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// Where each control of the way in sits in a kWidth x kHeight window, read
// from the shipped scenes as they stand when the player reaches them.
struct Spots {
    vl::vec2 play, skip, circle0, level0, yes;
};

Spots spots() {
    vltest::Harness h;
    vl::UI& ui = *h.engine.subsystem<vl::UI>();
    ui.setScreenSize({kWidth, kHeight});
    auto at = [&](const std::string& path) {
        ui.layout();
        vl::Entity* e = h.find(path);
        EXPECT_NE(e, nullptr) << path;
        return e ? ui.rectOf(*e).center() : vl::vec2(0, 0);
    };
    Spots s;
    EXPECT_TRUE(h.load("HomeScreen"));
    h.run(1);
    s.play = at("Canvas/Play");
    EXPECT_TRUE(h.load("ChooseMaps"));
    h.run(1);
    s.skip = at("Canvas/Intro/Skip");
    s.circle0 = at("Canvas/Circles/Circle0");
    h.find("Controller")->getComponent<zChooseMapsController>()->f_LoadCircle(0);
    h.runFor(3.0);
    s.level0 = at("Canvas/Levels/Group0/List/Content/Level0");
    h.find("Canvas/LevelPanel")->setActive(true);
    s.yes = at("Canvas/LevelPanel/Panel/Yes");
    return s;
}

const json* soul(const json& dump) {
    for (const auto& e : dump["entities"])
        if (e.value("tag", "") == "Player") return &e;
    return nullptr;
}

TEST(RecordAndReplay, AWindowedSessionThroughTheMenusIntoALevelReplaysToTheSameState) {
    if (!have("xvfb-run") || !have("xdotool")) GTEST_SKIP() << "needs xvfb-run and xdotool";
    const Spots s = spots();
    const fs::path dir = vltest::tempDir("record");
    auto click = [](vl::vec2 p) {
        return "click " + std::to_string(static_cast<int>(p.x)) + " " +
               std::to_string(static_cast<int>(p.y)) + "\n";
    };
    // Generous pauses: each control is pressed once its screen has settled.
    // Alt and Shift on the way are keys the game does not use.
    const std::string driver =
        "#!/bin/bash\n"
        "cd \"$(dirname \"$0\")\"\n"
        "\"" VORLANTH_BINARY "\" --scene HomeScreen --ads off --size " +
        std::to_string(kWidth) + "x" + std::to_string(kHeight) +
        " --record rec.input --data-dir live --dump live.json >live.log 2>&1 &\n"
        "pid=$!\n"
        "W=$(xdotool search --sync --name Vorlanth | head -1)\n"
        "sleep 2\n"
        "click() { xdotool mousemove --window $W $1 $2; sleep 0.1; xdotool mousedown 1; sleep 0.1; "
        "xdotool mouseup 1; }\n" +
        click(s.play) + "sleep 3\n" + "xdotool key alt; xdotool key shift\n" + click(s.skip) +
        "sleep 1.5\n" + click(s.circle0) + "sleep 3\n" + click(s.level0) + "sleep 1.5\n" +
        click(s.yes) + "sleep 4\n" +
        "xdotool keydown d; sleep 0.6; xdotool keyup d; sleep 1.5\n"
        "kill -INT $pid; wait $pid\n";
    std::ofstream(dir / "drive.sh") << driver;
    fs::permissions(dir / "drive.sh", fs::perms::owner_all, fs::perm_options::add);
    // The software GL driver keeps a few bytes it never frees (see the
    // windowed render test): no leak check for the windowed run itself.
    const std::string cmd =
        "ASAN_OPTIONS=\"${ASAN_OPTIONS:-}:detect_leaks=0\" SDL_AUDIODRIVER=dummy xvfb-run -a -s "
        "'-screen 0 " +
        std::to_string(kWidth) + "x" + std::to_string(kHeight) + "x24' \"" +
        (dir / "drive.sh").string() + "\" >\"" + (dir / "drive.log").string() + "\" 2>&1";
    const int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << readFile(dir / "drive.log") << readFile(dir / "live.log");
    const std::string recording = readFile(dir / "rec.input");
    const json live = json::parse(readFile(dir / "live.json"));
    ASSERT_EQ(live["scene"], "0_0") << "the session did not reach the level; recorded:\n"
                                    << recording;
    for (const char* line :
         {"tap Canvas/Play", "tap Canvas/Intro/Skip", "tap Canvas/Circles/Circle0",
          "tap Canvas/Levels/Group0/List/Content/Level0", "tap Canvas/LevelPanel/Panel/Yes",
          "key-down D", "key-up D"})
        EXPECT_NE(recording.find(line), std::string::npos) << line << " missing from:\n"
                                                           << recording;
    EXPECT_EQ(recording.find("ALT"), std::string::npos) << recording;
    EXPECT_EQ(recording.find("SHIFT"), std::string::npos) << recording;

    // The replay runs as many 1/60 s frames as the session's game time.
    const double seconds = live["time"].get<double>();
    const int frames = static_cast<int>(std::ceil(seconds * 60.0 - 1e-6));
    const std::string replay =
        "\"" VORLANTH_BINARY "\" --headless --scene HomeScreen --data-dir \"" +
        (dir / "replay").string() + "\" --input \"" + (dir / "rec.input").string() +
        "\" --frames " + std::to_string(frames) + " --dump \"" + (dir / "replay.json").string() +
        "\" >\"" + (dir / "replay.log").string() + "\" 2>&1";
    ASSERT_EQ(std::system(replay.c_str()), 0) << readFile(dir / "replay.log");
    const json again = json::parse(readFile(dir / "replay.json"));
    EXPECT_EQ(again["scene"], live["scene"]);
    EXPECT_EQ(again["scenesLoaded"], live["scenesLoaded"]);
    EXPECT_EQ(again["prefs"], live["prefs"]);
    const json* a = soul(live);
    const json* b = soul(again);
    ASSERT_TRUE(a && b);
    // Frame times of a window vary; the steering can differ by a physics
    // tick at each end of the held key, a few hundredths of a unit.
    for (int i = 0; i < 2; ++i)
        EXPECT_NEAR((*a)["position"][i].get<double>(), (*b)["position"][i].get<double>(), 0.1) << i;
    fs::remove_all(dir);
}

}  // namespace
