// The splash timer and the loading screens: which scene each one loads, the
// fallback to the chooser for names without a scene, and the progress bar.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "menus/NextScreen.hpp"
#include "menus/zLoading02Controller.hpp"
#include "menus/zLoading03Controller.hpp"
#include "platform/engine.hpp"
#include "progress/zMapController.hpp"
#include "support/harness.hpp"
#include "support/stores.hpp"

namespace {

namespace fs = std::filesystem;

const char* kMarker = R"({ "entities": [ { "name": "Marker" } ] })";

// A data tree with only the scenes a test names, so "exists" is under the
// test's control.
vl::EngineConfig assetsWith(const std::vector<std::pair<std::string, std::string>>& scenes) {
    const fs::path dir = vltest::tempDir("menus-flow");
    fs::create_directories(dir / "scenes");
    for (const auto& [name, text] : scenes)
        std::ofstream(dir / "scenes" / (name + ".json")) << text;
    vl::EngineConfig cfg;
    cfg.assetsDir = dir;
    return cfg;
}

std::string loadingScene(const std::string& controller) {
    return R"({ "entities": [
      { "name": "Loader", "components": [ { "type": ")" +
           controller + R"(", "slider": "Canvas/Bar" } ] },
      { "name": "Canvas", "components": [ { "type": "Canvas" } ], "children": [
        { "name": "Bar", "components": [ { "type": "UIRect" }, { "type": "Slider" } ] } ] } ] })";
}

const std::string kStore = vltest::storesScene({.scores = false});

TEST(SplashTimer, LoadsTheNextScreenOnceItsTimeRunsOut) {
    struct Case {
        float countTime;
        double dt;
        int framesBefore;  // frames that still show the splash
    };
    // Frames of 1/16 s add up exactly: 2 s is reached by the 32nd frame.
    for (const Case c :
         {Case{2, 0.0625, 31}, Case{0, 0.0625, 0}, Case{-1, 0.0625, 0}, Case{0.3f, 0.0625, 4}}) {
        SCOPED_TRACE(c.countTime);
        vltest::Harness h(assetsWith({{"HomeScreen", kMarker}}));
        ASSERT_TRUE(h.loadText(R"({ "entities": [ { "name": "Splash", "components": [
          { "type": "NextScreen", "countTime": )" +
                                   std::to_string(c.countTime) + " } ] } ] }",
                               "Splash"));
        h.run(c.framesBefore, c.dt);
        EXPECT_EQ(h.engine.scenes.activeName(), "Splash");
        h.run(1, c.dt);
        EXPECT_EQ(h.engine.scenes.activeName(), "HomeScreen");
    }
}

TEST(SplashTimer, ATargetWithoutASceneFallsBackToTheChooser) {
    vltest::Harness h(assetsWith({{"ChooseMaps", kMarker}}));
    ASSERT_TRUE(h.loadText(R"({ "entities": [ { "name": "Splash", "components": [
      { "type": "NextScreen", "nextScreen": "Nowhere", "countTime": 0 } ] } ] })",
                           "Splash"));
    h.run(1);
    EXPECT_EQ(h.engine.scenes.activeName(), "ChooseMaps");
    EXPECT_TRUE(h.logged("NextScreen: no scene named \"Nowhere\"; loading ChooseMaps instead"));
}

struct LoadCase {
    const char* controller;
    int circle, level;
    const char* expected;  // the scene the screen ends on
    const char* line;      // a log line it must write ("" for none)
};

TEST(LoadingScreens, LoadTheSceneNamedFromTheSelection) {
    const LoadCase cases[] = {
        {"zLoading02Controller", 0, 3, "0_3", ""},
        {"zLoading02Controller", 1, 12, "1_12", ""},
        {"zLoading03Controller", 1, 4, "Boss_1_4", "Boss_1_4"},
        {"zLoading01Controller", 1, 4, "ChooseMaps", ""},
        // The next level after the last one that exists, a boss scene that
        // is missing: the chooser, never a screen that loads forever.
        {"zLoading02Controller", 0, 5, "ChooseMaps",
         "zLoading02Controller: no scene named \"0_5\"; loading ChooseMaps instead"},
        {"zLoading03Controller", 0, 2, "ChooseMaps",
         "zLoading03Controller: no scene named \"Boss_0_2\"; loading ChooseMaps instead"},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(std::string(c.controller) + " " + c.expected);
        vltest::Harness h(assetsWith(
            {{"0_3", kMarker}, {"1_12", kMarker}, {"Boss_1_4", kMarker}, {"ChooseMaps", kMarker}}));
        ASSERT_TRUE(h.loadText(kStore, "HomeScreen"));
        zMapController::instance->SetIDCircle(c.circle);
        zMapController::instance->SetIDLevel(c.level);
        ASSERT_TRUE(h.loadText(loadingScene(c.controller), "Loading"));
        h.run(6);
        EXPECT_EQ(h.engine.scenes.activeName(), c.expected);
        if (*c.line) {
            EXPECT_TRUE(h.logged(c.line));
        }
        EXPECT_TRUE(h.find("Marker"));
        EXPECT_TRUE(zMapController::instance);  // the store came along
    }
}

TEST(LoadingScreens, WithoutTheProgressStoreGoToTheChooser) {
    for (const char* controller : {"zLoading02Controller", "zLoading03Controller"}) {
        SCOPED_TRACE(controller);
        vltest::Harness h(assetsWith({{"0_0", kMarker}, {"ChooseMaps", kMarker}}));
        ASSERT_TRUE(h.loadText(loadingScene(controller), "Loading"));
        h.run(6);
        EXPECT_EQ(h.engine.scenes.activeName(), "ChooseMaps");
        bool missingLogged = false;
        for (const auto& l : h.engine.log.lines())
            missingLogged |=
                l.text.find("the progress store (zMapController) is missing") != std::string::npos;
        EXPECT_TRUE(missingLogged);
    }
}

TEST(LoadingScreens, TheSliderShowsTheLoadsProgressEachFrame) {
    // A target big enough to build over several frames.
    std::string big = R"({ "entities": [ { "name": "Marker" })";
    for (int i = 0; i < 300; ++i) big += R"(, { "name": "E)" + std::to_string(i) + R"(" })";
    big += "] }";
    vltest::Harness h(assetsWith({{"0_0", big}}));
    ASSERT_TRUE(h.loadText(kStore, "HomeScreen"));
    ASSERT_TRUE(h.loadText(loadingScene("zLoading02Controller"), "Loading02"));
    auto* loader = h.find("Loader")->getComponent<zLoading02Controller>();
    auto* slider = h.find("Canvas/Bar")->getComponent<vl::Slider>();
    // The load starts before the first frame tick; each tick shows the
    // progress as it stands then (the load itself advances later in the frame).
    h.run(1);
    ASSERT_TRUE(loader->async);
    const auto async = loader->async;
    std::vector<float> shown{slider->value};
    for (int frame = 0; frame < 30; ++frame) {
        const float before = async->progress();
        h.run(1);
        if (h.engine.scenes.activeName() != "Loading02") break;
        EXPECT_FLOAT_EQ(slider->value, before) << "frame " << frame;
        shown.push_back(slider->value);
    }
    EXPECT_EQ(h.engine.scenes.activeName(), "0_0");
    ASSERT_GE(shown.size(), 4u);
    EXPECT_LE(shown.front(), 0.15f);
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
    EXPECT_GT(shown.back(), shown.front());
}

}  // namespace
