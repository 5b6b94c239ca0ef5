// The progress store: first-run keys, unlock rules, the selection, and the
// long-lived singleton across scene loads and program restarts.
#include <gtest/gtest.h>

#include "platform/engine.hpp"
#include "progress/zHighScoreController.hpp"
#include "progress/zMapController.hpp"
#include "support/harness.hpp"
#include "support/stores.hpp"

namespace {

// Loads a scene from text during its first Update, so the switch happens at
// the end of a frame as it does in the game.
class tProgressSceneLoader : public vl::Component {
    VL_COMPONENT(tProgressSceneLoader)
public:
    std::string text;
    std::string sceneName;
    // Clearing the text makes the load happen once. The member is still touched after loadText,
    // which relies on the switch waiting for the end of the frame and not destroying this
    // component at once.
    void Update() override {
        if (text.empty()) return;
        engine().scenes.loadText(text, sceneName);
        text.clear();
    }
};
void tProgressSceneLoader::describe(vl::Fields<tProgressSceneLoader>& f) {
    f.field("text", &tProgressSceneLoader::text)
        .field("sceneName", &tProgressSceneLoader::sceneName);
}
VL_REGISTER(tProgressSceneLoader)

const std::string kHome = vltest::storesScene();
// Holds no stores, so any store found after loading it was carried over from the scene before.
const char* kChooser = R"({ "entities": [ { "name": "Chooser" } ]})";

struct Env {
    explicit Env(vl::EngineConfig cfg = {}) : h(std::move(cfg)) {}
    // A failed assertion returns from this helper only. When called from SetUp it still keeps the
    // test body from running; a plain TEST that calls it goes on to its next line.
    void home() {
        ASSERT_TRUE(h.loadText(kHome, "HomeScreen"));
        ASSERT_TRUE(zMapController::instance);
    }
    // Loads `text` from inside a frame, then runs `after` more frames.
    void loadInFrame(const std::string& text, const std::string& name, int after) {
        auto* loader = h.engine.createEntity("Loader")->addComponent<tProgressSceneLoader>();
        loader->text = text;
        loader->sceneName = name;
        // The first frame runs the loader's Update, which asks for the switch; the further ones
        // let the new scene start and settle.
        h.run(1 + after);
    }
    vltest::Harness h;
};

class MapController : public ::testing::Test {
protected:
    void SetUp() override { env.home(); }
    // Goes through the singleton on each call, so a test always talks to the store that is current
    // at that point.
    zMapController& store() { return *zMapController::instance; }
    vl::Prefs& prefs() { return env.h.engine.prefs; }
    void select(int circle, int level) {
        store().SetIDCircle(circle);
        store().SetIDLevel(level);
    }
    Env env;
};

TEST_F(MapController, FirstRunOpensOnlyCircleZeroLevelZero) {
    // hasKey is checked besides the value because an absent key also reads as 0.
    for (const char* key : {"Circle_Unlock", "C0_Map_Unlock", "C1_Map_Unlock"}) {
        EXPECT_TRUE(prefs().hasKey(key)) << key;
        EXPECT_EQ(prefs().getInt(key), 0) << key;
    }
    EXPECT_EQ(store().GetCircle_Unlock(), 0);
    EXPECT_EQ(store().GetLevel_Unlock(0), 0);
    EXPECT_EQ(store().GetIDCircle(), 0);
    EXPECT_EQ(store().GetIDLevel(), 0);
    EXPECT_FALSE(store().isStartIntro);
    EXPECT_EQ(store().Map_Unlock, (std::vector<std::string>{"C0_Map_Unlock", "C1_Map_Unlock"}));
    // Index is the circle: 5 levels in circle 0 and 25 in circle 1. Higher circles have no entry.
    EXPECT_EQ(store().TotalOfMaps, (std::vector<int>{5, 25}));
}

TEST(MapControllerCreation, ExistingKeysAreNeverOverwritten) {
    Env env;
    // The keys are set before the home scene creates the store. Keys are filled in one by one, so
    // the missing C1 key gets its 0 while the two present ones keep their values.
    env.h.engine.prefs.setInt("Circle_Unlock", 2);
    env.h.engine.prefs.setInt("C0_Map_Unlock", 5);
    env.home();
    EXPECT_EQ(env.h.engine.prefs.getInt("Circle_Unlock"), 2);
    EXPECT_EQ(env.h.engine.prefs.getInt("C0_Map_Unlock"), 5);
    EXPECT_TRUE(env.h.engine.prefs.hasKey("C1_Map_Unlock"));
    EXPECT_EQ(env.h.engine.prefs.getInt("C1_Map_Unlock"), 0);
}

TEST_F(MapController, OnlyWinningTheHighestOpenLevelRaisesTheUnlock) {
    // The stored number is the highest open level. It goes up by one only when the level won
    // equals it and lies within the circle: 4 of 5 gives 5, while 7 matches the stored 7 but is
    // past the end. In the last case level 3 is above the open 2, so nothing moves.
    struct Case {
        int stored, circle, level, expected;
    } cases[] = {
        {0, 0, 0, 1},                   // first win of the first level
        {1, 0, 0, 1},                   // winning an older level again
        {3, 0, 1, 3},    {4, 0, 4, 5},  // last level of circle 0
        {7, 0, 7, 7},                   // beyond the level count: nothing
        {24, 1, 24, 25},                // last level of circle 1
        {2, 1, 3, 2},
    };
    for (const Case& c : cases) {
        const std::string key = c.circle == 0 ? "C0_Map_Unlock" : "C1_Map_Unlock";
        prefs().setInt(key, c.stored);
        select(c.circle, c.level);
        store().SetLevel_Unclock_NextMap(c.circle);
        EXPECT_EQ(prefs().getInt(key), c.expected)
            << key << " stored " << c.stored << " level " << c.level;
        EXPECT_EQ(store().GetLevel_Unlock(c.circle), c.expected);
    }
}

TEST_F(MapController, CirclesWithoutALevelTableChangeNothingAndReadAsNoLevels) {
    // Some of these are circles without levels, others (9 and -1) lie outside the range of circles
    // altogether; both kinds must be handled without indexing past the table.
    for (int circle : {2, 5, 8, 9, -1}) {
        // Comparing the complete store also catches a new key written under some other name.
        const auto before = prefs().all();
        select(circle, 0);
        store().SetLevel_Unclock_NextMap(circle);
        EXPECT_EQ(prefs().all(), before) << "circle " << circle;
        EXPECT_EQ(store().GetLevel_Unlock(circle), 0);
        EXPECT_EQ(store().levelCount(circle), 0);
        // The comma expression selects first and then asks, so each level is tested as the current
        // selection.
        for (int level : {-1, 0, 4})
            EXPECT_FALSE((select(circle, level), store().isTheLastLevel(circle)))
                << circle << "/" << level;
    }
    // The selected circle has a table but the argument does not (and back).
    select(0, 0);
    // Selection 0/0 would be a first win in circle 0, but the argument names circle 3. Neither way
    // round may raise C0_Map_Unlock.
    store().SetLevel_Unclock_NextMap(3);
    EXPECT_EQ(prefs().getInt("C0_Map_Unlock"), 0);
    select(3, 0);
    store().SetLevel_Unclock_NextMap(0);
    EXPECT_EQ(prefs().getInt("C0_Map_Unlock"), 0);
}

TEST_F(MapController, CircleUnlockIsSetNotRaisedAndStopsAboveEight) {
    struct Case {
        // The result is the selected circle plus one whatever was stored, so {5, 0} goes down to
        // 1. Circle 8 still gives 9; from 9 on the stored 4 stays.
        int stored, circle, expected;
    } cases[] = {{0, 0, 1}, {5, 0, 1}, {3, 8, 9}, {4, 9, 4}, {4, 12, 4}};
    for (const Case& c : cases) {
        prefs().setInt("Circle_Unlock", c.stored);
        select(c.circle, 2);
        store().SetCircle_Unclock_NextCircle();
        EXPECT_EQ(store().GetCircle_Unlock(), c.expected) << "circle " << c.circle;
    }
}

TEST_F(MapController, LastLevelAndLastCircle) {
    // Last means exactly count - 1: level 4 ends circle 0 but not circle 1, and a level past the
    // end, such as 5 or 25, is not the last one either.
    struct Case {
        int circle, level;
        bool last;
    } cases[] = {{0, 4, true},  {0, 3, false}, {0, 0, false},  {0, 5, false},
                 {1, 24, true}, {1, 4, false}, {1, 14, false}, {1, 25, false}};
    for (const Case& c : cases) {
        select(c.circle, c.level);
        EXPECT_EQ(store().isTheLastLevel(c.circle), c.last) << c.circle << "/" << c.level;
    }
    select(8, 0);
    EXPECT_TRUE(store().isTheLastCircle());
    select(7, 0);
    EXPECT_FALSE(store().isTheLastCircle());
}

TEST_F(MapController, MovingTheSelectionOn) {
    select(0, 3);
    EXPECT_EQ(store().IncreaseIDLevel(), 4);
    EXPECT_EQ(store().GetIDLevel(), 4);
    EXPECT_EQ(store().IncreaseIDCircle(), 1);
    EXPECT_EQ(store().GetIDCircle(), 1);
    // Moving to the next circle starts again at its first level, so the 4 from before is gone.
    EXPECT_EQ(store().GetIDLevel(), 0);
    // The same through the operations scene controls and input scripts use.
    env.h.call("Stores", "zMapController.IncreaseIDLevel");
    env.h.call("Stores", "zMapController.SetIDCircle", 0);
    // Setting the circle leaves the level alone: it went from 0 to 1 in the call above and stays 1
    // when the circle goes back to 0.
    EXPECT_EQ(env.h.get("Stores", "zMapController.IDLevelChoose"), 1);
    EXPECT_EQ(env.h.get("Stores", "zMapController.IDCircleChoose"), 0);
    env.h.call("Stores", "zMapController.SetLevel_Unclock_NextMap", 0);
    EXPECT_EQ(prefs().getInt("C0_Map_Unlock"), 0);  // level 1 is not the highest open one
}

TEST_F(MapController, TheFirstStoreOutlivesSceneLoadsAndANewcomerRemovesItself) {
    // Plain pointers are kept to compare identity later; equal values alone could come from a
    // fresh store that read the same keys.
    zMapController* first = zMapController::instance.get();
    zHighScoreController* firstScores = zHighScoreController::instance.get();
    ASSERT_NE(firstScores, nullptr);
    select(1, 3);
    store().isStartIntro = true;
    prefs().setInt("C0_BestTime_2", 40);

    env.loadInFrame(kChooser, "ChooseMaps", 1);
    EXPECT_EQ(zMapController::instance.get(), first);
    EXPECT_EQ(env.h.engine.findComponents<zMapController>().size(), 1u);
    // Proves that the scene really changed, so the survival of the store is not just a load that
    // never happened.
    ASSERT_NE(env.h.find("Chooser"), nullptr);

    env.loadInFrame(kHome, "HomeScreen", 2);  // the home screen again: a second copy is made
    EXPECT_EQ(zMapController::instance.get(), first);
    EXPECT_EQ(zHighScoreController::instance.get(), firstScores);
    EXPECT_EQ(env.h.engine.findComponents<zMapController>().size(), 1u);
    EXPECT_EQ(env.h.engine.findComponents<zHighScoreController>().size(), 1u);
    // The selection and the intro flag are held by the object itself, so finding them unchanged
    // shows that the newcomer did not take over.
    EXPECT_EQ(store().GetIDCircle(), 1);
    EXPECT_EQ(store().GetIDLevel(), 3);
    EXPECT_TRUE(store().isStartIntro);
    EXPECT_EQ(prefs().getInt("C0_BestTime_2"), 40);
}

TEST_F(MapController, ANewcomerAfterAResetWritesTheFirstRunValuesAgainBeforeItGoes) {
    zMapController* first = zMapController::instance.get();
    prefs().deleteAll();  // the chooser's reset of the whole store
    EXPECT_EQ(store().GetCircle_Unlock(), 0);
    EXPECT_FALSE(prefs().hasKey("C0_Map_Unlock"));
    // The surviving store is the same object and ran its setup long ago, so the keys that return
    // must have been written by the short-lived copy.
    env.loadInFrame(kHome, "HomeScreen", 2);
    EXPECT_EQ(zMapController::instance.get(), first);
    EXPECT_EQ(env.h.engine.findComponents<zMapController>().size(), 1u);
    EXPECT_TRUE(prefs().hasKey("C0_Map_Unlock"));
    EXPECT_TRUE(prefs().hasKey("C1_Map_Unlock"));
    // Without a run the best time is the largest int, which any real time beats.
    EXPECT_EQ(prefs().getInt("C1_BestTime_7"), 2147483647);
    // A high score needs the opposite start, the smallest int. It is written as a subtraction
    // because 2147483648 does not fit an int literal.
    EXPECT_EQ(prefs().getInt("Endless_BestScore"), -2147483647 - 1);
}

TEST(MapControllerRestart, ProgressAndBestsSurviveARestartOfTheProgram) {
    vl::EngineConfig cfg;
    // Both environments share this directory, which is all that connects the two runs.
    cfg.dataDir = vltest::tempDir("progress-restart");
    {
        Env env(cfg);
        env.home();
        auto& store = *zMapController::instance;
        store.SetLevel_Unclock_NextMap(0);  // win level 0 of circle 0
        // Each win has to match the highest open level: level 0 opens 1, then level 1 opens 2, the
        // value expected after the restart.
        store.SetIDLevel(1);
        store.SetLevel_Unclock_NextMap(0);
        store.SetCircle_Unclock_NextCircle();
        zHighScoreController::instance->SetHighScore_BestTime(0, 1, 47);
        zHighScoreController::instance->SetHighScore_Deaths(0, 1, 2);
        env.h.run(1);  // the store is written at the end of the frame
    }
    // The singleton must be empty once its engine is gone; otherwise the second run could pass by
    // reading the old object.
    EXPECT_FALSE(zMapController::instance);
    Env env(cfg);
    env.home();
    EXPECT_EQ(zMapController::instance->GetLevel_Unlock(0), 2);
    EXPECT_EQ(zMapController::instance->GetCircle_Unlock(), 1);
    EXPECT_EQ(zMapController::instance->GetIDLevel(), 0);  // the selection is not kept
    EXPECT_EQ(zHighScoreController::instance->GetHighScore_BestTime(0, 1), 47);
    EXPECT_EQ(zHighScoreController::instance->GetHighScore_Deaths(0, 1), 2);
    // Only level 1 was given a time, so level 0 still holds its first-run value, which shows that
    // the bests are kept per level.
    EXPECT_EQ(zHighScoreController::instance->GetHighScore_BestTime(0, 0), 2147483647);
}

}  // namespace
