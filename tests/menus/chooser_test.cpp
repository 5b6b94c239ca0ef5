// The chooser: its first-run look, the intro once per run, circle and level
// buttons drawn from the unlocks and best results, the drop-away timing, the
// reset, and the level lists' arrows and automatic scrolling.
#include <gtest/gtest.h>

#include "menus/zChooseMapsController.hpp"
#include "menus/zLevel.hpp"
#include "menus/zLevelScrollView.hpp"
#include "platform/engine.hpp"
#include "platform/ui.hpp"
#include "progress/zMapController.hpp"
#include "support/harness.hpp"
#include "support/stores.hpp"

namespace {

using vltest::kStores;

// The shipped chooser over the stores, with frames of 0.01 s.
struct Chooser {
    // A hundredth of a second lets the tests stop one frame before a timed change and then step
    // onto it.
    static constexpr double kDt = 0.01;
    vltest::Harness h;

    // The home screen scene brings the stores, which survive the switch to the chooser. Unlocks
    // set in the prefs before this call are therefore in place when the buttons are first drawn.
    void open(const std::string& stores = kStores) {
        ASSERT_TRUE(h.loadText(stores, "HomeScreen"));
        reenter();
    }
    // Loads a new chooser over the same stores. Entity pointers taken before the call belong to
    // the old scene and must be looked up again.
    void reenter() {
        ASSERT_TRUE(h.load("ChooseMaps"));
        h.run(1, kDt);
    }
    // Adding a half rounds to the nearest frame. A quotient such as 1.19 / 0.01 may land just
    // under 119, and a bare cast would then lose a frame and shift the timing checks.
    void run(double seconds) { h.engine.run(static_cast<int>(seconds / kDt + 0.5), kDt); }
    // Looked up on each call instead of kept, so it stays right after a reentry replaces the
    // scene.
    zChooseMapsController& ctl() {
        return *h.find("Controller")->getComponent<zChooseMapsController>();
    }
    vl::Entity* level(int circle, int l) {
        return h.find("Canvas/Levels/Group" + std::to_string(circle) + "/List/Content/Level" +
                      std::to_string(l));
    }
    std::string sprite(vl::Entity* e) { return e->getComponent<vl::Image>()->sprite; }
    bool pressable(vl::Entity* e) { return e->getComponent<vl::Button>()->interactable; }
    std::string stars(vl::Entity* levelButton) { return sprite(levelButton->find("Stars")); }
    bool active(const std::string& path) { return h.find(path)->activeInHierarchy(); }
    // Opens a circle and waits until its levels are on screen.
    void showCircle(int id) {
        ctl().f_LoadCircle(id);
        // The drop lasts 0.1 s per circle button plus 0.9 s, so 2 s is enough for ten buttons (1.9
        // s) with a little to spare.
        run(2.0);
        ASSERT_TRUE(active("Canvas/Levels/Group" + std::to_string(id)));
    }
    vl::Prefs& prefs() { return h.engine.prefs; }
};

TEST(Chooser, FirstRunShowsCircleZeroWithOnlyLevelZeroAndPlaysTheIntro) {
    Chooser c;
    c.open();
    EXPECT_TRUE(c.active("Canvas/Intro"));
    // The flag lives in the store, not in the chooser, which is how a later opening in the same
    // run knows that the story has been played.
    EXPECT_TRUE(zMapController::instance->isStartIntro);
    EXPECT_TRUE(c.active("Canvas/Circles"));
    EXPECT_FALSE(c.active("Canvas/Levels"));
    EXPECT_EQ(c.h.engine.time.targetFrameRate(), 60);

    vl::Entity* c0 = c.h.find("Canvas/Circles/Circle0");
    vl::Entity* c1 = c.h.find("Canvas/Circles/Circle1");
    EXPECT_EQ(c.sprite(c0), "menu_circle_0");
    EXPECT_TRUE(c.pressable(c0));
    EXPECT_EQ(c.sprite(c1), "menu_circle_off");
    EXPECT_FALSE(c.pressable(c1));
    // The later circles of the story are locked pictures that never open.
    vl::Entity* c5 = c.h.find("Canvas/Circles/Circle5");
    EXPECT_EQ(c.sprite(c5), "menu_circle_off");
    // There is no button component at all here, unlike circle 1, which has one that is merely not
    // interactable.
    EXPECT_EQ(c5->getComponent<vl::Button>(), nullptr);

    c.showCircle(0);
    EXPECT_EQ(c.sprite(c.level(0, 0)), "menu_level_on");
    EXPECT_TRUE(c.pressable(c.level(0, 0)));
    for (int l = 1; l < 5; ++l) {
        EXPECT_EQ(c.sprite(c.level(0, l)), "menu_level_off") << l;
        EXPECT_FALSE(c.pressable(c.level(0, l))) << l;
    }
    for (int l = 0; l < 5; ++l) EXPECT_EQ(c.stars(c.level(0, l)), "menu_stars_0") << l;
}

TEST(Chooser, TheIntroPlaysOnlyOnTheFirstOpeningOfARun) {
    Chooser c;
    c.open();
    EXPECT_TRUE(c.active("Canvas/Intro"));
    // Only the chooser is loaded again, so the store's flag is the one thing that can hold the
    // story back.
    c.reenter();
    EXPECT_FALSE(c.active("Canvas/Intro"));
    // A new copy of the stores (the home screen again) keeps the run's flag.
    ASSERT_TRUE(c.h.loadText(kStores, "HomeScreen"));
    c.h.run(1, Chooser::kDt);
    c.reenter();
    EXPECT_FALSE(c.active("Canvas/Intro"));
}

TEST(Chooser, LevelButtonsFollowTheUnlocksBossLevelsAndBestResults) {
    Chooser c;
    c.prefs().setInt("Circle_Unlock", 1);
    // The stored number is the highest open level, counted from 0: a 5 opens six levels, 0 to 5.
    c.prefs().setInt("C1_Map_Unlock", 5);
    c.prefs().setInt("C0_Map_Unlock", 5);
    c.open();
    // Stored after the stores' first-run values: levels 0 to 4 of circle 1.
    const int deaths[] = {1, 9, 3, 4, 5}, times[] = {140, 100, 180, 500, 221};
    for (int l = 0; l < 5; ++l) {
        c.prefs().setInt("C1_Deaths_" + std::to_string(l), deaths[l]);
        c.prefs().setInt("C1_BestTime_" + std::to_string(l), times[l]);
    }
    EXPECT_EQ(c.sprite(c.h.find("Canvas/Circles/Circle1")), "menu_circle_1");
    // The results were written after the chooser's first frame and still have to show, so the
    // level buttons must take their stars when the circle is opened and not when the scene loads.
    c.showCircle(1);
    // Three stars need both few deaths and a good time. Level 2 still gets them with 3 deaths in
    // 180 s, but level 1 drops to two for its 9 deaths despite 100 s, and level 3 drops to two
    // with 4 deaths in 500 s.
    const char* expectedStars[] = {"menu_stars_3", "menu_stars_2", "menu_stars_3", "menu_stars_2",
                                   "menu_stars_2"};
    for (int l = 0; l < 5; ++l) EXPECT_EQ(c.stars(c.level(1, l)), expectedStars[l]) << l;
    // The bound is inclusive because level 5, the highest open one, can be played although it has
    // not been completed.
    for (int l = 0; l <= 5; ++l) EXPECT_TRUE(c.pressable(c.level(1, l))) << l;
    EXPECT_EQ(c.sprite(c.level(1, 4)), "menu_level_boss");  // level 5 of the circle
    EXPECT_EQ(c.sprite(c.level(1, 3)), "menu_level_on");
    EXPECT_EQ(c.sprite(c.level(1, 5)), "menu_level_on");
    EXPECT_EQ(c.stars(c.level(1, 5)), "menu_stars_0");  // open, not completed
    for (int l = 6; l < 15; ++l) {
        EXPECT_EQ(c.sprite(c.level(1, l)), "menu_level_off") << l;
        EXPECT_FALSE(c.pressable(c.level(1, l))) << l;
    }
    // The ID must equal the button's place in the list, since it is the number that the tests'
    // LevelN paths and the per-level keys are built from.
    EXPECT_EQ(c.level(1, 9)->getComponent<zLevel>()->levelID, 9);
    EXPECT_EQ(c.h.find("Canvas/Levels/Group1/List/Content")->childCount(), 15u);

    // Going back to the circles takes time of its own, so a second passes before the next circle
    // is pressed.
    c.ctl().f_UnLoadCircles();
    c.run(1.0);
    c.showCircle(0);
    EXPECT_EQ(c.sprite(c.level(0, 4)), "menu_level_on");  // the first circle has no boss levels
    EXPECT_EQ(c.level(0, 4)->getComponent<zLevel>()->circleID, 0);
}

TEST(Chooser, WithoutTheHighScoreStoreACompletedLevelShowsOneStar) {
    Chooser c;
    c.prefs().setInt("C0_Map_Unlock", 1);
    // No deaths in 10 s is better than the 1 death in 140 s that earns three stars elsewhere, so
    // the single star can only come from the missing store. Level 0 counts as completed because
    // level 1 is open.
    c.prefs().setInt("C0_Deaths_0", 0);
    c.prefs().setInt("C0_BestTime_0", 10);
    c.open(vltest::storesScene({.scores = false}));
    c.showCircle(0);
    EXPECT_EQ(c.stars(c.level(0, 0)), "menu_stars_1");
}

TEST(Chooser, ResetWipesProgressAndTheButtonsDrawLockedOnReentry) {
    Chooser c;
    c.prefs().setInt("Circle_Unlock", 1);
    c.prefs().setInt("C0_Map_Unlock", 3);
    c.open();
    c.showCircle(0);
    EXPECT_TRUE(c.pressable(c.level(0, 3)));
    c.ctl().f_ResetPlayerpref();
    // The keys are removed, not set back to starting values, so a reader must cope with their
    // absence.
    EXPECT_FALSE(c.prefs().hasKey("C0_Map_Unlock"));
    EXPECT_FALSE(c.prefs().hasKey("C0_BestTime_0"));
    EXPECT_TRUE(c.pressable(c.level(0, 3)));  // nothing is redrawn at once

    c.ctl().f_UnLoadCircles();
    // Returning to the circles is what redraws them from the wiped prefs: circle 1 locks again,
    // while circle 0 stays open without any stored key.
    c.run(1.0);
    EXPECT_EQ(c.sprite(c.h.find("Canvas/Circles/Circle1")), "menu_circle_off");
    EXPECT_TRUE(c.pressable(c.h.find("Canvas/Circles/Circle0")));
    c.showCircle(0);
    // With no unlock key left, level 0 is still open, so an absent key has to be read as 0.
    EXPECT_TRUE(c.pressable(c.level(0, 0)));
    for (int l = 1; l < 5; ++l) EXPECT_FALSE(c.pressable(c.level(0, l))) << l;
    EXPECT_FALSE(c.prefs().hasKey("C0_Map_Unlock"));  // no defaults written again
}

TEST(Chooser, TheResetSitsBehindItsOwnConfirmation) {
    Chooser c;
    c.prefs().setInt("C0_Map_Unlock", 3);
    c.open();
    // The story is playing on this first opening, so it is closed before the controls behind it
    // are tapped.
    c.h.call("Canvas/Intro", "zIntroController.f_Skip");
    auto* ui = c.h.engine.subsystem<vl::UI>();
    // The result of the tap is asserted because a tap that hit nothing would otherwise let the
    // "progress is still there" checks pass for the wrong reason.
    ASSERT_TRUE(ui->tap(*c.h.find("Canvas/Circles/Reset")));
    c.h.run(1, Chooser::kDt);
    EXPECT_TRUE(c.active("Canvas/ResetPanel"));
    EXPECT_EQ(c.prefs().getInt("C0_Map_Unlock"), 3);
    ASSERT_TRUE(ui->tap(*c.h.find("Canvas/ResetPanel/Panel/No")));
    c.h.run(1, Chooser::kDt);
    EXPECT_FALSE(c.active("Canvas/ResetPanel"));
    EXPECT_EQ(c.prefs().getInt("C0_Map_Unlock"), 3);
    ASSERT_TRUE(ui->tap(*c.h.find("Canvas/Circles/Reset")));
    // No frame runs between these two taps, so the panel has to be open and ready for input as
    // soon as the first one returns.
    ASSERT_TRUE(ui->tap(*c.h.find("Canvas/ResetPanel/Panel/Yes")));
    c.h.run(1, Chooser::kDt);
    EXPECT_FALSE(c.prefs().hasKey("C0_Map_Unlock"));
    EXPECT_FALSE(c.active("Canvas/ResetPanel"));
}

TEST(Chooser, PickingAndConfirmingALevelStoresTheSelectionAndLoadsItsLoadingScreen) {
    Chooser c;
    c.prefs().setInt("C0_Map_Unlock", 2);
    c.open();
    c.showCircle(0);
    c.ctl().f_LoadLevel(2);
    // The choice is stored on the press, before it is confirmed. Cancelling only closes the panel,
    // and the next pick writes the selection again.
    EXPECT_EQ(zMapController::instance->IDLevelChoose, 2);
    EXPECT_EQ(zMapController::instance->IDCircleChoose, 0);
    EXPECT_TRUE(c.active("Canvas/LevelPanel"));
    c.h.call("Controller/LevelPanel", "zMenuPanel.f_TurnOff");  // the panel's cancel
    EXPECT_FALSE(c.active("Canvas/LevelPanel"));
    c.ctl().f_LoadLevel(2);
    c.ctl().sure();
    EXPECT_EQ(c.h.engine.scenes.activeName(),
              "Loading02");  // outside a frame the switch is at once
}

// A small chooser with three circle buttons and two level groups.
const char* kSmallChooser = R"({ "entities": [
  { "name": "Controller", "components": [ { "type": "zChooseMapsController",
      "Circles": "Circles", "Levels": "Levels", "btn_Circle": ["Circles/A", "Circles/B", "Circles/C"],
      "Levels_Group": ["Levels/G0", "Levels/G1"], "lvpanel": "Panel" } ] },
  { "name": "Circles", "children": [ { "name": "A" }, { "name": "B" }, { "name": "C" } ] },
  { "name": "Levels", "children": [ { "name": "G0" }, { "name": "G1" } ] },
  { "name": "Panel", "active": false } ] })";

// Only the timing and lookup helpers carry over to this scene. Its entities are not under Canvas,
// so showCircle and level, which build Canvas paths, do not fit it.
struct SmallChooser : Chooser {
    void openSmall() {
        ASSERT_TRUE(h.loadText(kStores, "HomeScreen"));
        ASSERT_TRUE(h.loadText(kSmallChooser, "ChooseMaps"));
        h.run(1, kDt);
    }
};

TEST(Chooser, LevelsAppearOneTenthPerCircleButtonPlusNineTenthsAfterThePress) {
    SmallChooser c;
    c.openSmall();
    c.ctl().f_LoadCircle(1);
    // The selection is stored at the press, well before the levels appear.
    EXPECT_EQ(zMapController::instance->IDCircleChoose, 1);
    c.run(1.19);
    EXPECT_TRUE(c.active("Circles"));
    EXPECT_FALSE(c.active("Levels"));
    c.run(0.01);  // 0.1 x 3 + 0.9 = 1.2 s
    EXPECT_FALSE(c.active("Circles"));
    EXPECT_TRUE(c.active("Levels/G1"));
    EXPECT_FALSE(c.active("Levels/G0"));
}

TEST(Chooser, ASecondPressDuringTheDropRestartsIt) {
    SmallChooser c;
    c.openSmall();
    c.ctl().f_LoadCircle(0);
    // The first press alone would finish at 1.2 s. The second, at 0.5 s, moves the finish to 1.7
    // s, so the check after 1.19 s more is made at 1.69 s, one frame early.
    c.run(0.5);
    c.ctl().f_LoadCircle(1);
    EXPECT_EQ(zMapController::instance->IDCircleChoose, 1);
    c.run(1.19);
    EXPECT_FALSE(c.active("Levels"));  // the first run would have shown circle 0 by now
    c.run(0.01);
    EXPECT_TRUE(c.active("Levels/G1"));
    // Had the first drop still been pending, circle 0's group would have been switched on as well.
    EXPECT_FALSE(c.active("Levels/G0"));
}

TEST(Chooser, ACircleWithoutALevelGroupBringsTheCirclesBack) {
    SmallChooser c;
    c.openSmall();
    // The scene lists two level groups, 0 and 1, so 4 lies outside the list. The 1.5 s below go
    // past the 1.2 s drop, at which point the missing group is noticed.
    c.ctl().f_LoadCircle(4);
    c.run(1.5);
    EXPECT_TRUE(c.active("Circles"));
    EXPECT_FALSE(c.active("Levels"));
    EXPECT_TRUE(c.h.logged(
        "zChooseMapsController: circle 4 has no level group; showing the circles again"));
}

TEST(Chooser, StartedWithoutTheStoresItLogsAndShowsAFirstRun) {
    Chooser c;
    // Loads the chooser directly, leaving out the home screen that would bring the stores.
    ASSERT_TRUE(c.h.load("ChooseMaps"));
    c.h.run(1, Chooser::kDt);
    // The lines are searched for a part of the message, so the words around it may change without
    // breaking the test.
    bool logged = false;
    for (const auto& l : c.h.engine.log.lines())
        logged |=
            l.text.find("the progress store (zMapController) is missing") != std::string::npos;
    EXPECT_TRUE(logged);
    EXPECT_FALSE(c.active("Canvas/Intro"));
    c.showCircle(0);
    EXPECT_TRUE(c.pressable(c.level(0, 0)));
    EXPECT_FALSE(c.pressable(c.level(0, 1)));
    c.ctl().f_LoadLevel(0);  // no store to keep the selection: logged, no crash
    c.ctl().sure();
    // A few frames give any requested scene change time to happen before the active scene is
    // checked.
    c.h.run(4, Chooser::kDt);
    EXPECT_EQ(c.h.engine.scenes.activeName(), "ChooseMaps");
}

// This is a plain struct and not a gtest fixture, so each test has to call SetUp itself. Both
// pointers are good only while this chooser scene stays loaded.
struct Scroll : Chooser {
    zLevelScrollView* view = nullptr;
    vl::ScrollView* list = nullptr;
    void SetUp() {
        // Circle 1 has to be open for its fifteen levels, which are more than the list can show at
        // once.
        prefs().setInt("Circle_Unlock", 1);
        open();
        showCircle(1);
        view = h.find("Canvas/Levels/Group1")->getComponent<zLevelScrollView>();
        list = h.find("Canvas/Levels/Group1/List")->getComponent<vl::ScrollView>();
    }
    bool right() { return active("Canvas/Levels/Group1/Right"); }
    bool left() { return active("Canvas/Levels/Group1/Left"); }
};

TEST(LevelScroll, ArrowsFollowTheSideTheListIsOn) {
    Scroll s;
    s.SetUp();
    EXPECT_TRUE(s.right());
    EXPECT_FALSE(s.left());
    struct Case {
        float at;
        bool right, left;
    };
    // At exactly 0.5 the arrows stay as they were, whichever way they were.
    for (const Case k : {Case{0.5f, true, false}, Case{0.8f, false, true}, Case{0.5f, false, true},
                         Case{0.2f, true, false}}) {
        s.list->horizontalNormalizedPosition = k.at;
        // Called directly with no frame in between, so the arrows depend on the position just set
        // and on their own earlier state. The order of the cases therefore matters: each 0.5
        // follows a different side.
        s.view->SetUpButton();
        EXPECT_EQ(s.right(), k.right) << k.at;
        EXPECT_EQ(s.left(), k.left) << k.at;
    }
}

TEST(LevelScroll, AutomaticScrollRunsPastTheEndAtItsSpeedThenStops) {
    Scroll s;
    s.SetUp();
    s.view->f_MoveScrollRectToRight();
    s.run(0.01);
    EXPECT_FALSE(s.right());
    // One frame at 5 per second moves the list by 5 x 0.01 = 0.05. The right arrow is already
    // hidden while the list moves.
    EXPECT_NEAR(s.list->horizontalNormalizedPosition, 0.05f, 1e-4);  // 5 per second
    s.run(0.19);
    // Twenty frames in all give 20 x 0.05 = 1.0, the end of the list, but the scroll stops only at
    // 1.1, two frames later.
    EXPECT_NEAR(s.list->horizontalNormalizedPosition, 1.0f, 1e-4);
    EXPECT_TRUE(s.view->isRight);  // still running on, past the end
    s.run(0.05);                   // 1.1 reached after about 0.22 s
    EXPECT_FALSE(s.view->isRight);
    // The overshoot is taken back on stopping, so the list rests at exactly 1.
    EXPECT_FLOAT_EQ(s.list->horizontalNormalizedPosition, 1.0f);
    // The arrow for the new side shows up by the following frame, so one more is run before
    // looking.
    s.run(0.01);
    EXPECT_TRUE(s.left());
    EXPECT_FALSE(s.right());

    // And back: the left-hand scroll stops past the start.
    s.view->f_MoveScrollRectToLeft();
    s.run(0.21);
    // After 0.21 s the list has travelled 1.05 from 1.0 and is just past the start, yet the scroll
    // is still on. It ends within the next 0.04 s and settles at exactly 0.
    EXPECT_TRUE(s.view->isLeft);
    s.run(0.04);
    EXPECT_FALSE(s.view->isLeft);
    EXPECT_FLOAT_EQ(s.list->horizontalNormalizedPosition, 0.0f);
    s.run(0.01);
    EXPECT_TRUE(s.right());
    EXPECT_FALSE(s.left());
}

TEST(LevelScroll, JumpsAndBothFlagsTogether) {
    Scroll s;
    s.SetUp();
    s.view->f_MoveScrollRectToRight2();
    // No frame runs after the call, so this variant has to place the list itself instead of
    // starting a scroll.
    EXPECT_FLOAT_EQ(s.list->horizontalNormalizedPosition, 1.0f);
    s.view->f_MoveScrollRectToLeft2();
    EXPECT_FLOAT_EQ(s.list->horizontalNormalizedPosition, 0.0f);
    s.view->isRight = s.view->isLeft = true;
    s.run(0.1);
    // From 0, a tenth of a second to the right gives about 0.5. If both directions moved the list
    // in the same frame, they would cancel and leave it near 0.
    EXPECT_GT(s.list->horizontalNormalizedPosition, 0.4f);  // the right-hand scroll runs first
    EXPECT_TRUE(s.view->isLeft);
}

}  // namespace
