// The level flow: global settings, the win steps with and without the
// progress store, and the ways out of a level.
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>

#include "level/zGameController.hpp"
#include "progress/zHighScoreController.hpp"
#include "progress/zMapController.hpp"
#include "support/level_fixture.hpp"

using leveltest::LevelTest;
using leveltest::SceneOptions;
using vl::json;

namespace {

class GameController : public LevelTest {
protected:
    // Options for a scene with the progress store on. Circle and level pick the keys a win writes:
    // stored(0, 2) leads to C0_BestTime_2 and C0_Deaths_2.
    SceneOptions stored(int circle, int level) {
        SceneOptions o;
        o.store = true;
        o.circle = circle;
        o.level = level;
        return o;
    }
    void setScore(float seconds, int deaths) {
        hud().second = seconds;
        soul().deathCount = deaths;
    }
    zGameController& gc() { return *zGameController::instance; }
    int pref(const std::string& k) { return h.engine.prefs.getInt(k); }
};

TEST_F(GameController, CreationSetsTheFrameRateAndTheSilentLayers) {
    load();
    EXPECT_EQ(h.engine.time.targetFrameRate(), 60);
    auto* physics = h.engine.subsystem<vl::Physics>();
    // Layers 8 to 11 ignore one another and themselves, and the other pairs still collide: 8 with
    // 11 is ignored, 7 with 8 is not.
    for (int a = 0; a < 14; ++a)
        for (int b = 0; b < 14; ++b) {
            const bool both = a >= 8 && a <= 11 && b >= 8 && b <= 11;
            EXPECT_EQ(physics->getIgnoreLayerCollision(a, b), both) << a << "," << b;
        }
    EXPECT_EQ(zGameController::instance.get(), h.find("Game")->getComponent<zGameController>());
}

TEST_F(GameController, ThingsOnLayersNineAndTenPassThroughEachOther) {
    const json solid = {{"name", "Floor"},
                        {"layer", 10},
                        {"position", {0, -3}},
                        {"components", {{{"type", "BoxCollider2D"}, {"size", {20, 1}}}}}};
    const json ball = {{"name", "Ball"},
                       {"layer", 9},
                       {"position", {0, 0}},
                       {"components",
                        {{{"type", "Rigidbody2D"}, {"gravityScale", 1}},
                         {{"type", "CircleCollider2D"}, {"radius", 0.3}}}}};
    load({}, json::array({solid, ball}));
    h.runFor(2.0);
    // The floor's top is at -2.5, so a ball of radius 0.3 that landed on it would rest near -2.2;
    // below -6 it must have passed through.
    EXPECT_LT(h.find("Ball")->position().y, -6);
}

TEST_F(GameController, WinWithoutTheStoreLightsStarsAndOpensThePanel) {
    load();
    setScore(100, 1);
    gc().f_Win();
    EXPECT_TRUE(h.logged("SetStar"));
    EXPECT_TRUE(h.logged("Startcount 3"));
    EXPECT_TRUE(h.logged("win==========="));
    EXPECT_TRUE(active("HUD/Win"));
    EXPECT_TRUE(soul().isWin);
    EXPECT_TRUE(active("HUD/Win/Next"));  // stays visible without the store
    EXPECT_FALSE(h.engine.prefs.hasKey("C0_BestTime_0"));
}

// One win: the result already stored, the result just played and what must be stored afterwards.
// INT_MAX stands for no result yet, so a first win beats it.
struct ResultCase {
    const char* what;
    int storedTime, storedDeaths;
    float second;
    int deaths;
    int wantTime, wantDeaths;
};

TEST_F(GameController, BetterResultsAreKeptWithStrictComparisonsAndTruncation) {
    // Only a strictly smaller value replaces the stored one, and the time loses its fraction when
    // stored: 46.9 beats 47 and is kept as 46, while 30.0 does not beat 30.
    const ResultCase cases[] = {
        {"first win", INT_MAX, INT_MAX, 47.8f, 2, 47, 2},
        {"slower, same deaths", 47, 2, 47.2f, 2, 47, 2},
        {"faster, fewer deaths", 47, 2, 46.9f, 1, 46, 1},
        {"compared before truncating", 30, 5, 30.5f, 5, 30, 5},
        {"equal time stores nothing", 30, 5, 30.0f, 6, 30, 5},
        {"a fraction faster", 30, 5, 29.99f, 4, 29, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        load(stored(0, 2));  // the store of the first round lives on
        // The setters must overwrite even a better result, because results outlive a round: the
        // fourth case puts 5 deaths over the 1 that the third one left.
        zHighScoreController::instance->SetHighScore_BestTime(0, 2, c.storedTime);
        zHighScoreController::instance->SetHighScore_Deaths(0, 2, c.storedDeaths);
        setScore(c.second, c.deaths);
        gc().f_Win();
        EXPECT_EQ(pref("C0_BestTime_2"), c.wantTime);
        EXPECT_EQ(pref("C0_Deaths_2"), c.wantDeaths);
    }
}

TEST_F(GameController, WinRaisesTheUnlockOnlyFromTheHighestOpenLevel) {
    load(stored(0, 2));
    h.engine.prefs.setInt("C0_Map_Unlock", 2);
    gc().f_Win();
    EXPECT_EQ(pref("C0_Map_Unlock"), 3);
    // The win reads the choice when it is called, so no new load is needed. Level 1 is now below
    // the unlock of 3, which must not move.
    zMapController::instance->IDLevelChoose = 1;
    gc().f_Win();
    EXPECT_EQ(pref("C0_Map_Unlock"), 3);
}

// The first win leaves the unlock at 1, above level 0, so the second cannot raise it again, and a
// time that is not below 40 is not stored. The log count shows that the second call ran its steps
// too.
TEST_F(GameController, SecondEntryRepeatsEverythingButKeepsNoWorseTime) {
    load(stored(0, 0));
    setScore(40, 0);
    gc().f_Win();
    h.runFor(2);
    gc().f_Win();
    EXPECT_EQ(h.engine.log.count("win==========="), 2u);
    EXPECT_EQ(pref("C0_BestTime_0"), 40);
    EXPECT_EQ(pref("C0_Map_Unlock"), 1);
}

// The result is stored whether or not the soul lives; only the panel and isWin depend on that. The
// 12.5 seconds are stored as 12.
TEST_F(GameController, DeadSoulStillScoresButGetsNoPanel) {
    load(stored(0, 0));
    soul().isDead = true;
    setScore(12.5f, 1);
    gc().f_Win();
    EXPECT_EQ(pref("C0_BestTime_0"), 12);
    EXPECT_EQ(pref("C0_Deaths_0"), 1);
    EXPECT_TRUE(h.logged("Startcount 3"));
    EXPECT_FALSE(active("HUD/Win"));
    EXPECT_FALSE(soul().isWin);
}

TEST_F(GameController, WinToNextCircleOpensTheCircleAndItsPanel) {
    load(stored(0, 4));
    h.engine.prefs.setInt("C0_Map_Unlock", 4);
    setScore(50, 0);
    gc().f_WinToNextCircle();
    EXPECT_TRUE(h.logged("f_WinToNextCircle"));
    EXPECT_TRUE(h.logged("win===========2222222"));
    EXPECT_EQ(pref("Circle_Unlock"), 1);
    EXPECT_EQ(pref("C0_Map_Unlock"), 5);
    EXPECT_EQ(pref("C0_BestTime_4"), 50);
    EXPECT_TRUE(active("HUD/WinNext"));
    EXPECT_FALSE(active("HUD/Win"));
}

TEST_F(GameController, WinWithTheHudOrSoulMissingDoesNotCrash) {
    SceneOptions noHud = stored(0, 0);
    noHud.hud = false;
    load(noHud);
    soul().deathCount = 3;
    gc().f_Win();
    gc().f_WinToNextCircle();
    EXPECT_EQ(pref("C0_Deaths_0"), 3);  // the deaths are still kept
    EXPECT_EQ(zHighScoreController::instance->GetHighScore_BestTime(0, 0),
              INT_MAX);  // no timer to read

    // The soul is removed only after the checks that need its death count, with a frame for it to
    // go. From here on, reaching the end is the whole check.
    h.find("Soul")->destroy();
    h.run(1);
    gc().f_Win();
    gc().f_OpenBossWarning();
    SUCCEED();
}

TEST_F(GameController, BossWarningOpensUnlessTheSoulIsDead) {
    load();
    // The dead case comes first because nothing here closes the panel once it has opened.
    soul().isDead = true;
    gc().f_OpenBossWarning();
    EXPECT_FALSE(active("HUD/Boss"));
    soul().isDead = false;
    gc().f_OpenBossWarning();
    EXPECT_TRUE(active("HUD/Boss"));
}

// Scene changes out of a level, against small stand-in scenes.
class GameControllerScenes : public ::testing::Test {
protected:
    static vl::EngineConfig withScenes() {
        const std::string dir = vltest::tempDir("flow");
        std::filesystem::create_directories(dir + "/scenes");
        std::filesystem::create_directories(dir + "/templates");
        for (const char* n : {"Loading02", "Loading03", "ChooseMaps"})
            std::ofstream(dir + "/scenes/" + n + ".json") << R"({ "entities": [] })";
        std::ofstream(dir + "/templates/tBurst.json") << R"({ "name": "Burst" })";
        vl::EngineConfig cfg;
        cfg.assetsDir = dir;
        return cfg;
    }
    vltest::Harness h{withScenes()};
    // Loads the level under the name 0_2, which the cases that stay put expect to find still
    // active. The edit below takes the soul's third component, so it depends on the component
    // order in sceneText.
    void start(bool store, int circle, int level) {
        SceneOptions o;
        o.store = store;
        o.circle = circle;
        o.level = level;
        json scene = json::parse(leveltest::sceneText(o));
        // No death sound in the stand-in assets.
        for (auto& e : scene["entities"])
            if (e["name"] == "Soul") e["components"][2].erase("DeadSoundEffect");
        ASSERT_TRUE(h.loadText(scene.dump(), "0_2")) << h.engine.scenes.lastError();
        h.run(1);
    }
    // Calls the method by name, so the table can hold it as text, then runs a frame for the scene
    // change to happen.
    void callAndRun(const std::string& op) {
        zGameController::instance->typeInfo().call(*zGameController::instance, op);
        h.run(1);
    }
};

// A wantCircle of -1 skips the check of the store's choice, as those cases run without a store.
struct FlowCase {
    const char* op;
    bool store;
    int circle, level;
    const char* wantScene;
    int wantCircle, wantLevel;
};

TEST_F(GameControllerScenes, NextLevelNextCircleMenuAndBoss) {
    const FlowCase cases[] = {
        {"f_NextLevel", true, 0, 2, "Loading02", 0, 3},
        {"f_NextCircle", true, 0, 4, "Loading02", 1, 0},
        {"f_NextLevel", false, 0, 0, "0_2", -1, -1},
        {"f_NextCircle", false, 0, 0, "0_2", -1, -1},
        {"f_BackToMenu", false, 0, 0, "ChooseMaps", -1, -1},
        {"f_BossWarning_Ready", false, 0, 0, "Loading03", -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.op) + (c.store ? " with store" : " without store"));
        // The store outlives scene loads, so it is destroyed before the next case, with a frame
        // for it to go. Otherwise the third case would find the second one's store and leave the
        // level instead of staying in 0_2.
        if (zMapController* old = zMapController::instance.get()) {
            old->entity().destroy();
            h.run(1);
        }
        start(c.store, c.circle, c.level);
        callAndRun(c.op);
        EXPECT_EQ(h.engine.scenes.activeName(), c.wantScene);
        if (c.wantCircle >= 0) {
            EXPECT_EQ(zMapController::instance->IDCircleChoose, c.wantCircle);
            EXPECT_EQ(zMapController::instance->IDLevelChoose, c.wantLevel);
        }
    }
}

}  // namespace
