// The HUD: the star rule, the timer text, messages, the panels' open/close
// rules with the interstitials they ask for, sound, test mode, revival by
// video, confirmations, and operations on a HUD with nothing set.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "level/zPlayer.hpp"
#include "level/zUIGroupController.hpp"
#include "platform/ads.hpp"
#include "platform/audio.hpp"
#include "platform/ui.hpp"
#include "progress/zMapController.hpp"
#include "support/harness.hpp"
#include "support/hud.hpp"
#include "support/stores.hpp"

using vltest::Harness;

namespace {

// ---- Rules ----

TEST(HudRules, TimeTextIsZeroPaddedMinutesAndSeconds) {
    // Each row fixes one edge of the format. Seconds are cut, not rounded, so 59.9 gives "00 : 59"
    // and 599.9 gives "09 : 59". There is no hour part: 3600 s reads "60 : 00", and at 6000 s the
    // minutes simply grow to three digits.
    struct Case {
        float seconds;
        const char* text;
    } cases[] = {
        {0.0f, "00 : 00"},  {9.99f, "00 : 09"},  {59.9f, "00 : 59"},   {60.0f, "01 : 00"},
        {61.5f, "01 : 01"}, {599.9f, "09 : 59"}, {3600.0f, "60 : 00"}, {6000.0f, "100 : 00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(zUIGroupController::timeText(c.seconds), c.text) << c.seconds;
}

// ---- A small level: the soul, an optional progress store, and a HUD with every field set ----

struct Options {
    // Off by default, so the HUD runs without saved progress; circle and level below are then
    // ignored.
    bool store = false;
    int circle = 0, level = 0;
    // Two rows of three: images 0 to 2 form the first row and 3 to 5 the second. A smaller number
    // leaves the second row short.
    int stars = 6;
};

// Returned as json rather than text so that a test can change, add or erase entries before it
// dumps and loads the scene.
vl::json hudScene(const Options& o = {}) {
    using vl::json;
    // The order matters: the soul sits at index 1, and the test without a soul erases it by that
    // index.
    json entities = json::array({
        {{"name", "Start"}, {"position", {0, 5}}},
        {{"name", "Player"},
         {"tag", "Player"},
         {"components",
          {{{"type", "zPlayer"},
            {"checkPoint", "Start"},
            {"NormalPlayer", "Player/Body"},
            {"PS_Normal", "Player/Glow"},
            {"PS_Poison", "Player/Poison"}}}},
         {"children", {{{"name", "Body"}}, {{"name", "Glow"}}, {{"name", "Poison"}}}}},
        vltest::miniHud({.stars = o.stars}),
    });
    // The store goes in last, so the indices of the entities before it stay the same with and
    // without it.
    if (o.store)
        entities.push_back(
            vltest::storesEntity({.scores = false, .circle = o.circle, .level = o.level}));
    return {{"entities", entities}};
}

// Tests that follow one scene use the member harness. Tests that walk a table build a new Harness
// for each row instead, so that ad requests, log lines and panel states of one row cannot count in
// the next.
struct Hud : ::testing::Test {
    Harness h;
    // A failed ASSERT_TRUE leaves only this helper, not the test that called it. The single frame
    // lets the components start before a test looks at them.
    void start(const Options& o = {}) {
        ASSERT_TRUE(h.loadText(hudScene(o).dump(), "hudtest"));
        h.run(1);
    }
    // Looked up anew on each call, so after a test loads another scene this gives the new HUD and
    // not the old one. It dereferences without a check, so the scene must hold the entity.
    zUIGroupController& hud() { return *h.find("HUD")->getComponent<zUIGroupController>(); }
    zPlayer& soul() { return *h.find("Player")->getComponent<zPlayer>(); }
    void call(const std::string& op, const vl::json& arg = nullptr) {
        h.call("HUD", "zUIGroupController." + op, arg);
    }
    // Must stay below h: members are initialised in the order they are declared, and this one
    // takes h's engine.
    vltest::HudParts parts{h.engine};
    bool open(const std::string& name) { return parts.open(name); }
    std::string text(const std::string& name) { return parts.text(name); }
    vl::Image& image(const std::string& name) { return parts.image(name); }
    vl::Ads& ads() { return *h.engine.subsystem<vl::Ads>(); }
    // Placements of the interstitials asked for so far, in order. Rewarded videos are left out, so
    // a revival request does not disturb the list.
    std::vector<std::string> interstitials() {
        std::vector<std::string> out;
        for (const auto& r : ads().requests())
            if (r.kind == "interstitial") out.push_back(r.placement);
        return out;
    }
    float volume() { return h.engine.subsystem<vl::Audio>()->listenerVolume(); }
};

// The names serve both as labels in the tables and as child paths below "HUD/", so a panel listed
// here has to exist in the small HUD under the same name.
const auto& kPanels = vltest::kMiniHudPanels;

// The volume is set to zero before the scene loads, so the 1.0 expected later can only come from
// the HUD's own start.
TEST_F(Hud, StartsWithSoundOnTestModeDimmedPanelsClosedAndTheSoulsLives) {
    h.engine.subsystem<vl::Audio>()->setListenerVolume(0);  // the previous scene muted the game
    start();
    for (const char* p : kPanels) EXPECT_FALSE(open(p)) << p;
    EXPECT_EQ(text("Message"), "");
    EXPECT_EQ(text("Life"), "2");
    EXPECT_EQ(image("Sound").sprite, "snd_on");
    EXPECT_FLOAT_EQ(volume(), 1.0f);
    // Only the alpha tells the mode, 0.2 for off. Red and green are checked because dimming has to
    // leave the colour itself alone; their values differ, so overwriting them with one grey would
    // show.
    const vl::Color c = image("TestMode").color;
    EXPECT_FLOAT_EQ(c.a, 0.2f);
    EXPECT_FLOAT_EQ(c.r, 0.5f);
    EXPECT_FLOAT_EQ(c.g, 0.25f);
    EXPECT_EQ(zUIGroupController::instance.get(), &hud());
    EXPECT_TRUE(interstitials().empty());
}

// The timer continues from the value in the scene, here 100 s. After 59 frames it stands at 100 +
// 59/60 = 100.983, still "01 : 40"; after 61 frames it is at 101.017 and shows "01 : 41". Frame 60
// is stepped over because it lands on 101 itself, where float rounding would decide the text.
TEST_F(Hud, TimerAddsFrameTimeToTheSceneSetStartAndShowsIt) {
    auto scene = hudScene();
    vltest::componentOf(vltest::entityNamed(scene, "HUD"), "zUIGroupController")["second"] = 100.0;
    ASSERT_TRUE(h.loadText(scene.dump(), "hudtest"));
    h.run(59);  // 59 frames of 1/60 s
    EXPECT_NEAR(hud().second, 100.983, 0.001);
    EXPECT_EQ(text("Time"), "01 : 40");
    h.run(2);
    EXPECT_EQ(text("Time"), "01 : 41");
    EXPECT_EQ(h.get("HUD", "zUIGroupController.minutes"), 1);
    // Open panels and a dead soul do not stop it.
    soul().isDead = true;
    call("f_PausePanel_TurnOn");
    // Measured as a difference, since the timer already stands near 101 s. The tolerance of 0.02
    // leaves room for one frame more or less, about 0.017 s.
    const float before = hud().second;
    h.runFor(1.0);
    EXPECT_NEAR(hud().second - before, 1.0, 0.02);
}

// The rows show one star for finishing, one for few enough deaths and one for being quick enough,
// with both limits inclusive. On level 2, 3 deaths in 180 s earn three stars, a fourth death costs
// one, and 180.5 s costs another. A count of n lights images 0 to n-1 and the same places from 3
// on, so two stars light 0, 1, 3 and 4.
TEST_F(Hud, StarsLightTheFirstNOfEachRowFromDeathsTimeAndSelectedLevel) {
    struct Case {
        bool store;
        int level, deaths;
        float seconds;
        std::set<int> lit;
    } cases[] = {
        {true, 2, 3, 180.0f, {0, 1, 2, 3, 4, 5}},
        {true, 2, 4, 180.0f, {0, 1, 3, 4}},
        {true, 2, 4, 180.5f, {0, 3}},
        {false, 2, 3, 180.0f, {0, 3}},  // no store: the limits of level 0
        {false, 0, 1, 140.0f, {0, 1, 2, 3, 4, 5}},
    };
    for (const auto& c : cases) {
        Harness h2;
        ASSERT_TRUE(h2.loadText(hudScene({.store = c.store, .level = c.level}).dump(), "hudtest"));
        h2.run(1);
        auto* hud = h2.find("HUD")->getComponent<zUIGroupController>();
        // Deaths and time are written after the first frame, and SetStar follows with no frame
        // between. Another frame would add 1/60 s and push a time of exactly 180 past its limit.
        h2.find("Player")->getComponent<zPlayer>()->deathCount = c.deaths;
        hud->second = c.seconds;
        hud->SetStar();
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(h2.find("HUD/Star" + std::to_string(i))->getComponent<vl::Image>()->sprite,
                      c.lit.count(i) ? "star_on" : "star_off")
                << "star " << i << ", level " << c.level << ", " << c.deaths << " deaths, "
                << c.seconds << " s";
        EXPECT_TRUE(h2.logged("SetStar"));
        // The set holds both rows, so half its size is the star count: {0, 1, 3, 4} has four
        // entries and logs "Startcount 2".
        EXPECT_TRUE(h2.logged("Startcount " + std::to_string(c.lit.size() / 2)));
    }
}

// Three stars need images 0 to 5, but only 0 to 3 exist. Image 3, the first of the second row,
// must still light, and the absent 4 and 5 must show up as at least one error in the log instead
// of stopping the operation.
TEST_F(Hud, TooFewStarImagesIsReportedAndTheOthersStillLight) {
    start({.stars = 4});
    call("SetStar");  // 0 deaths at about 0 s: three stars
    for (int i = 0; i < 4; ++i) EXPECT_EQ(image("Star" + std::to_string(i)).sprite, "star_on") << i;
    EXPECT_GE(h.engine.log.errorCount(), 1u);
}

TEST_F(Hud, EachMessageClearsOneSecondAfterItsOwnStart) {
    start();
    call("f_ShowMessage", "first");
    EXPECT_EQ(text("Message"), "first");
    h.runFor(0.5);
    call("f_ShowMessage", "second");
    EXPECT_EQ(text("Message"), "second");
    h.runFor(0.45);
    EXPECT_EQ(text("Message"), "second");
    h.runFor(0.1);  // the first message's second is over: the line clears
    EXPECT_EQ(text("Message"), "");
    h.runFor(0.5);  // the second one's end clears it again
    EXPECT_EQ(text("Message"), "");
}

TEST_F(Hud, PanelsOpenAndCloseAsTheirOperationsSayWithTheirInterstitials) {
    using Set = std::set<std::string>;
    using List = std::vector<std::string>;
    // A row gives the panels open before the operation, those open after it, and the interstitials
    // it asks for. Panels that appear in both sets matter as much as those that vanish:
    // f_WinPanel_TurnOn closes four panels but leaves Restart up, and f_BackToMenu opens its
    // question over the pause panel. Closing the tutorial asks for an advert as opening it does,
    // while closing the pause panel asks for none.
    struct Case {
        const char* op;
        Set before, after;
        List placements;
    } cases[] = {
        {"f_PanelRevival_TurnOn", {"Pause", "Tutorial", "Ads"}, {"Revival"}, {"show"}},
        {"f_PanelRevival_TurnOff", {"Revival", "Pause"}, {"Pause"}, {}},
        {"f_PausePanel_TurnOn", {"Tutorial"}, {"Pause"}, {"show"}},
        {"f_PausePanel_TurnOff", {"Pause", "Tutorial"}, {"Tutorial"}, {}},
        {"f_TutorialPanel_TurnOn", {}, {"Tutorial"}, {"show"}},
        {"f_TutorialPanel_TurnOff", {"Tutorial"}, {}, {"show"}},
        {"f_PanelAds_TurnON", {"Revival"}, {"Revival", "Ads"}, {}},
        {"f_PanelAds_TurnOFF", {"Revival", "Ads"}, {"Revival"}, {}},
        {"f_WinPanel_TurnOn",
         {"Revival", "Ads", "Pause", "Tutorial", "Restart"},
         {"Win", "Restart"},
         {"show"}},
        {"f_WinPanelToNextCircle_TurnOn",
         {"Revival", "Ads", "Pause", "Tutorial"},
         {"WinNext"},
         {"show"}},
        {"f_BossWarningPanel_TurnOn", {"Revival", "Ads", "Pause", "Tutorial"}, {"Boss"}, {"show"}},
        {"f_BackToMenu", {"Pause"}, {"Pause", "GoMain"}, {"main"}},
        {"f_replay", {"Win"}, {"Win", "Restart"}, {"main"}},
        {"f_CloseConfirmations", {"Pause", "Restart", "GoMain"}, {"Pause"}, {}},
    };
    for (const auto& c : cases) {
        Harness h2;
        ASSERT_TRUE(h2.loadText(hudScene().dump(), "hudtest"));
        h2.run(1);
        // The starting state is set on the entities directly and not through the HUD's operations,
        // which would put their own interstitials on the list compared below.
        for (const char* p : kPanels)
            h2.find(std::string("HUD/") + p)->setActive(c.before.count(p) > 0);
        h2.call("HUD", std::string("zUIGroupController.") + c.op, nullptr);
        // Collects what is open over the whole panel list, so a panel opened or closed by mistake
        // fails the row even if the row never names it.
        Set now;
        for (const char* p : kPanels)
            if (h2.find(std::string("HUD/") + p)->activeSelf()) now.insert(p);
        EXPECT_EQ(now, c.after) << c.op;
        List placements;
        for (const auto& r : h2.engine.subsystem<vl::Ads>()->requests())
            if (r.kind == "interstitial") placements.push_back(r.placement);
        EXPECT_EQ(placements, c.placements) << c.op;
    }
}

// The same operations run twice, once with a living soul and once with a dead one. For a dead soul
// they have to stop before they touch panels, adverts or isWin.
TEST_F(Hud, WinPanelsMarkTheSoulAsWinnerOnlyWhileItLives) {
    for (const char* op : {"f_WinPanel_TurnOn", "f_WinPanelToNextCircle_TurnOn"}) {
        Harness h2;
        ASSERT_TRUE(h2.loadText(hudScene().dump(), "hudtest"));
        h2.run(1);
        h2.call("HUD", std::string("zUIGroupController.") + op, nullptr);
        EXPECT_TRUE(h2.find("Player")->getComponent<zPlayer>()->isWin) << op;
    }
    // Dead: the log line, and nothing else.
    struct Case {
        const char* op;
        // Null where the row makes no demand on the log.
        const char* line;
    } dead[] = {{"f_WinPanel_TurnOn", "win==========="},
                {"f_WinPanelToNextCircle_TurnOn", "win===========2222222"},
                {"f_BossWarningPanel_TurnOn", nullptr}};
    for (const auto& c : dead) {
        Harness h2;
        ASSERT_TRUE(h2.loadText(hudScene().dump(), "hudtest"));
        h2.run(1);
        auto* soul = h2.find("Player")->getComponent<zPlayer>();
        soul->isDead = true;
        // With a living soul these operations close the revival panel, so finding it still open
        // shows that they stopped early and did not merely fail to open their own panel.
        h2.find("HUD/Revival")->setActive(true);
        h2.call("HUD", std::string("zUIGroupController.") + c.op, nullptr);
        EXPECT_FALSE(soul->isWin) << c.op;
        EXPECT_TRUE(h2.find("HUD/Revival")->activeSelf()) << c.op;
        for (const char* p : {"Win", "WinNext", "Boss"})
            EXPECT_FALSE(h2.find(std::string("HUD/") + p)->activeSelf()) << c.op;
        EXPECT_TRUE(h2.engine.subsystem<vl::Ads>()->requests().empty()) << c.op;
        if (c.line) {
            EXPECT_TRUE(h2.logged(c.line)) << c.op;
        }
    }
}

// Rows one short of the limit, level 3 and circle 7, sit beside level 4 and circle 8 to pin the
// exact edge. Without a store the HUD cannot know where the player stands, and the button stays
// visible even for the same numbers.
TEST_F(Hud, NextButtonsHideOnTheLastLevelOfACircleAndTheLastCircle) {
    struct Case {
        bool store;
        int circle, level;
        const char* op;
        const char* button;
        bool visible;
    } cases[] = {
        {true, 0, 4, "f_WinPanel_TurnOn", "Win/Next", false},
        {true, 0, 3, "f_WinPanel_TurnOn", "Win/Next", true},
        {true, 1, 24, "f_WinPanel_TurnOn", "Win/Next", false},
        {false, 0, 4, "f_WinPanel_TurnOn", "Win/Next", true},
        {true, 8, 0, "f_WinPanelToNextCircle_TurnOn", "WinNext/Next", false},
        {true, 7, 0, "f_WinPanelToNextCircle_TurnOn", "WinNext/Next", true},
        {false, 8, 0, "f_WinPanelToNextCircle_TurnOn", "WinNext/Next", true},
    };
    for (const auto& c : cases) {
        Harness h2;
        ASSERT_TRUE(h2.loadText(
            hudScene({.store = c.store, .circle = c.circle, .level = c.level}).dump(), "hudtest"));
        h2.run(1);
        h2.call("HUD", std::string("zUIGroupController.") + c.op, nullptr);
        EXPECT_EQ(h2.find(std::string("HUD/") + c.button)->activeSelf(), c.visible)
            << c.op << " circle " << c.circle << " level " << c.level
            << (c.store ? "" : " without store");
    }
}

// The volume belongs to the engine's audio and outlives a scene. The third press therefore leaves
// the game muted when the next level loads, and the last two checks prove that the new HUD turns
// the sound back on and shows the matching sprite.
TEST_F(Hud, SoundButtonTogglesTheListenerVolumeAndANewLevelStartsWithSoundOn) {
    start();
    call("f_Sound");
    EXPECT_FLOAT_EQ(volume(), 0.0f);
    EXPECT_EQ(image("Sound").sprite, "snd_off");
    call("f_Sound");
    EXPECT_FLOAT_EQ(volume(), 1.0f);
    EXPECT_EQ(image("Sound").sprite, "snd_on");
    call("f_Sound");
    ASSERT_TRUE(h.loadText(hudScene().dump(), "hudtest"));  // the next level
    h.run(1);
    EXPECT_FLOAT_EQ(volume(), 1.0f);
    EXPECT_EQ(image("Sound").sprite, "snd_on");
}

// The soul holds the mode and the button only mirrors it: alpha 1.0 while on, 0.2 while off. Blue
// is checked after both flips, so neither may change the colour.
TEST_F(Hud, TestModeButtonFlipsTheSoulAndShowsItInItsAlpha) {
    start();
    call("f_TestMode");
    EXPECT_TRUE(soul().isTestMode);
    EXPECT_FLOAT_EQ(image("TestMode").color.a, 1.0f);
    call("f_TestMode");
    EXPECT_FALSE(soul().isTestMode);
    EXPECT_FLOAT_EQ(image("TestMode").color.a, 0.2f);
    EXPECT_FLOAT_EQ(image("TestMode").color.b, 0.75f);
}

// Each side has its own flag and both may be held at once; letting go of a side clears the flag of
// that side.
TEST_F(Hud, TouchHandlersSteerTheSoul) {
    start();
    call("f_PointerDownPanelLeft");
    call("f_PointerDownPanelRight");
    EXPECT_TRUE(soul().isMoveLeft);
    EXPECT_TRUE(soul().isMoveRight);
    call("f_PointerUpPanelLeft");
    EXPECT_FALSE(soul().isMoveLeft);
    call("f_PointerUpPanelRight");
    EXPECT_FALSE(soul().isMoveRight);
}

// Opening the panel already asked for an interstitial, so the video is the last request and not
// the only one. The revival hangs on the video's completion, not on the button: the soul stays
// dead right after the call, then comes back with one life spent, 2 to 1, and the panel closed.
TEST_F(Hud, RevivalAsksForARewardedVideoWhoseCompletionRevivesTheSoul) {
    start();
    soul().isDead = true;
    call("f_PanelRevival_TurnOn");
    call("f_Revival_Yes");
    ASSERT_FALSE(ads().requests().empty());
    EXPECT_EQ(ads().requests().back().kind, "rewarded");
    EXPECT_TRUE(soul().isDead);  // nothing until the video completes
    h.run(2);                    // headless: the video completes on the next frame
    EXPECT_FALSE(soul().isDead);
    EXPECT_EQ(text("Life"), "1");
    EXPECT_FALSE(open("Revival"));
}

TEST_F(Hud, ConfirmationsAskForMainAndLoadTheirScenes) {
    // The fixture as a real scene file, so the restart can load it by name.
    const auto dir = std::filesystem::path(vltest::tempDir("hud"));
    // The temporary directory becomes the whole asset tree and holds just this one scene. That is
    // why the restart succeeds while the later load of ChooseMaps has to fail, and the name in the
    // error proves which scene was asked for.
    std::filesystem::create_directories(dir / "scenes");
    auto scene = hudScene();
    // hudScene has no zGameController, so one is added here for the confirmed restart and the way
    // to the menu.
    scene["entities"].push_back(
        {{"name", "Referee"}, {"components", {{{"type", "zGameController"}}}}});
    std::ofstream(dir / "scenes" / "hud_level.json") << scene.dump();
    vl::EngineConfig cfg;
    cfg.assetsDir = dir;
    Harness r(cfg);
    ASSERT_TRUE(r.load("hud_level"));
    // Two seconds on the old timer make the later check meaningful: a value below 0.5 can then
    // only belong to a HUD that began again.
    r.runFor(2.0);
    // Kept for comparing addresses only. Once the restart has replaced the scene it must not be
    // dereferenced.
    auto* first = r.find("HUD")->getComponent<zUIGroupController>();
    r.call("HUD", "zUIGroupController.f_replay", nullptr);
    EXPECT_TRUE(r.find("HUD/Restart")->activeSelf());
    r.call("HUD", "zUIGroupController.restartsure", nullptr);
    EXPECT_FALSE(r.find("HUD/Restart")->activeSelf());
    r.run(2);
    auto* second = zUIGroupController::instance.get();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);  // a fresh level
    EXPECT_LT(second->second, 0.5f);
    EXPECT_EQ(r.engine.scenes.activeName(), "hud_level");

    r.call("HUD", "zUIGroupController.f_BackToMenu", nullptr);
    EXPECT_TRUE(r.find("HUD/GoMain")->activeSelf());
    r.call("HUD", "zUIGroupController.gomainsure", nullptr);
    EXPECT_FALSE(r.find("HUD/GoMain")->activeSelf());
    EXPECT_NE(r.engine.scenes.lastError().find("ChooseMaps"),
              std::string::npos);  // not in this tree
    std::vector<std::string> placements;
    for (const auto& q : r.engine.subsystem<vl::Ads>()->requests())
        placements.push_back(q.placement);
    // One request for each of the four calls: f_replay, restartsure, f_BackToMenu and gomainsure.
    // Those made before the restart are still listed, so the record outlives the scene.
    EXPECT_EQ(placements, (std::vector<std::string>{"main", "main", "main", "main"}));
    std::filesystem::remove_all(dir);
}

// Each field is left out in turn, and the load itself has to fail, before any frame runs. The
// error must name the file, the entity and the field; the file part comes from the name given to
// loadText with ".json" added.
TEST_F(Hud, ALeftOutRequiredReferenceRefusesTheSceneNamingFileEntityAndField) {
    for (const char* field : {"btn_TestMode", "panel_Revival", "panel_WinToNextCircle",
                              "btn_NextCircle", "message", "time", "btn_Sound", "gomainpanel"}) {
        SCOPED_TRACE(field);
        Harness h2;
        auto scene = hudScene();
        vltest::componentOf(vltest::entityNamed(scene, "HUD"), "zUIGroupController").erase(field);
        EXPECT_FALSE(h2.loadText(scene.dump(), "hudtest"));
        EXPECT_NE(h2.engine.scenes.lastError().find(std::string("hudtest.json: HUD: ") +
                                                    "zUIGroupController." + field + " must be set"),
                  std::string::npos)
            << h2.engine.scenes.lastError();
    }
    // The test-mode button shows the mode in its Image's alpha.
    auto scene = hudScene();
    // The second kind of refusal: the reference is set and its entity exists, but the entity has
    // lost the Image that the HUD needs from it.
    vltest::childNamed(vltest::entityNamed(scene, "HUD"), "TestMode").erase("components");
    EXPECT_FALSE(h.loadText(scene.dump(), "hudtest"));
    EXPECT_NE(h.engine.scenes.lastError().find("btn_TestMode \"HUD/TestMode\" has no Image"),
              std::string::npos)
        << h.engine.scenes.lastError();
}

TEST_F(Hud, WithoutItsOptionalPartsTheSoulOrAPanelEveryOperationRunsAndSaysSoOnce) {
    // No free revival notice or rating button, no soul, no referee; and a
    // panel gone while the level runs.
    auto scene = hudScene();
    scene["entities"].erase(1);  // the soul
    ASSERT_TRUE(h.loadText(scene.dump(), "hudtest")) << h.engine.scenes.lastError();
    h.run(2);
    // Destroyed after the load and not left out of the scene, so the HUD has to cope with a
    // reference that went away while it was in use. The frame that follows lets the removal take
    // effect.
    h.find("HUD/Pause")->destroy();
    h.run(1);
    // Two rounds, because a single one could not tell a line logged once from a line logged on
    // every call. The operations come from the type's own list, so one added later is covered
    // without a change here.
    for (int round = 0; round < 2; ++round)
        for (const auto& op : zUIGroupController::staticTypeInfo().ops) {
            // The declared argument kind decides what is passed: text for operations that take a
            // string, null for the others.
            const vl::json arg =
                op.arg == vl::ArgKind::String ? vl::json("hello") : vl::json(nullptr);
            EXPECT_NO_THROW(h.call("HUD", "zUIGroupController." + op.name, arg)) << op.name;
        }
    h.runFor(2.0);
    // The timer must still run after both rounds, so none of the operations may have stopped the
    // HUD's update.
    EXPECT_GT(hud().second, 1.5f);
    EXPECT_TRUE(h.logged("win==========="));
    // A missing soul is not treated as a dead one: the win panel still opens.
    EXPECT_TRUE(open("Win"));
    int soulLines = 0;
    for (const auto& l : h.engine.log.lines()) {
        EXPECT_EQ(l.text.find("is not set"), std::string::npos) << l.text;
        if (l.text.find("no soul (zPlayer.instance); skipped") != std::string::npos) ++soulLines;
    }
    // Both rounds met the missing soul in several operations, yet it is reported a single time.
    EXPECT_EQ(soulLines, 1);
}

// ---- The real template ----

TEST_F(Hud, GoingToTheBackgroundInPlayOpensThePausePanel) {
    // Going to the background pauses only a climb in progress. With the soul dead, or with the
    // revival, win, restart or boss panel up, the pause panel must stay closed.
    struct Case {
        const char* what;
        const char* openFirst;  // a panel already up, or nullptr
        bool dead;
        bool pauses;
    };
    const Case cases[] = {
        {"in play", nullptr, false, true},          {"dead", nullptr, true, false},
        {"revival up", "Revival", false, false},    {"win up", "Win", false, false},
        {"restart asked", "Restart", false, false}, {"boss warning up", "Boss", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Loads the scene again for each row, so the panel opened and the soul killed in one row
        // are gone in the next.
        start();
        if (c.openFirst) h.find(std::string("HUD/") + c.openFirst)->setActive(true);
        soul().isDead = c.dead;
        // No frame runs before the check, so the panel has to open within this call.
        h.engine.applicationPause(true);
        EXPECT_EQ(open("Pause"), c.pauses);
        h.engine.applicationPause(false);  // back: the panel stays for the player to close
        EXPECT_EQ(open("Pause"), c.pauses);
    }
}

TEST(HudTemplate, TheRatingButtonShowsOnlyWithARatingAddress) {
    for (const char* url : {"", "https://example.invalid/rate"}) {
        SCOPED_TRACE(url);
        vl::EngineConfig cfg;
        // For the empty string the setting is left out altogether, which is the case without an
        // address.
        if (*url) cfg.settings["rate_url"] = url;
        Harness h(cfg);
        ASSERT_TRUE(h.loadText(vltest::levelWithHud(), "hudtemplate"))
            << h.engine.scenes.lastError();
        h.run(1);
        // A button counts as active in the hierarchy only while its parents are active too, so the
        // panel has to be open first. The leaderboard button is the control: it shows in both
        // rounds, so a hidden rating button cannot be blamed on a closed panel.
        zUIGroupController::instance->f_PausePanel_TurnOn();
        EXPECT_EQ(h.find(vltest::hudCard("panel_Pause", "btn_Rate"))->activeInHierarchy(),
                  *url != 0);
        EXPECT_TRUE(h.find(vltest::hudCard("panel_Pause", "btn_Leaderboard"))->activeInHierarchy());
    }
}

TEST(HudTemplate, BuildsAndItsControlsReachTheHudAndTheSoul) {
    Harness h;
    ASSERT_TRUE(h.loadText(vltest::levelWithHud(), "hudtemplate")) << h.engine.scenes.lastError();
    h.run(2);
    auto* hud = zUIGroupController::instance.get();
    ASSERT_NE(hud, nullptr);
    EXPECT_EQ(hud->Stars.size(), 6u);
    for (const auto& s : hud->Stars) EXPECT_TRUE(s);
    // The list holds pointers to the HUD's reference fields, so each check is on the reference
    // itself and tells whether the template filled it.
    for (auto* e : {&hud->panel_Revival, &hud->panel_Win, &hud->panel_Tutorial, &hud->panel_Pause,
                    &hud->panel_Ads, &hud->panel_BossWarning, &hud->panel_WinToNextCircle,
                    &hud->btn_NextLevel, &hud->btn_NextCircle, &hud->btn_TestMode,
                    &hud->restartpanel, &hud->gomainpanel}) {
        ASSERT_TRUE(*e);
    }
    ASSERT_TRUE(hud->message && hud->life && hud->time && hud->btn_Sound);
    for (auto* e : {&hud->panel_WinToNextCircle, &hud->restartpanel, &hud->gomainpanel})
        EXPECT_FALSE((*e)->activeSelf());
    EXPECT_EQ(hud->life->text, "2");

    auto* ui = h.engine.subsystem<vl::UI>();
    // The input goes through the UI to the control, not to the HUD's operation, so this also tests
    // the wiring in the template. The soul is checked one frame after each change.
    ASSERT_TRUE(ui->hold(*h.find(vltest::hudPanel("TouchLeft"))));
    h.run(1);
    EXPECT_TRUE(h.find("Player")->getComponent<zPlayer>()->isMoveLeft);
    ASSERT_TRUE(ui->release(*h.find(vltest::hudPanel("TouchLeft"))));
    h.run(1);
    EXPECT_FALSE(h.find("Player")->getComponent<zPlayer>()->isMoveLeft);

    ASSERT_TRUE(ui->tap(*h.find(vltest::hudTopBar("btn_Pause"))));
    h.run(1);
    EXPECT_TRUE(hud->panel_Pause->activeSelf());
    for (const auto& l : h.engine.log.lines())
        EXPECT_EQ(l.text.find("bound call"), std::string::npos) << l.text;
}

}  // namespace

// ---- The house adverts over a real level ----

namespace {

struct HouseAdsLevel : ::testing::Test {
    // The advert setting has to be in the configuration when the engine is built, so it goes in
    // through the harness's constructor. config() is static because it runs before h exists.
    HouseAdsLevel() : h(config()) {}
    static vl::EngineConfig config() {
        vl::EngineConfig c;
        c.settings["ads"] = "house";
        return c;
    }
    void SetUp() override {
        ASSERT_TRUE(h.load("0_0")) << h.engine.scenes.lastError();
        h.run(2);
    }
    zPlayer& soul() { return *zPlayer::instance.get(); }
    vl::UI& ui() { return *h.engine.subsystem<vl::UI>(); }
    vl::Ads& ads() { return *h.engine.subsystem<vl::Ads>(); }
    Harness h;
};

// Both ways of steering are active when the advert opens: a finger on the left panel and the D key
// for the right. They end at different times, the finger while the card is up and the key on the
// first frame after it closes.
TEST_F(HouseAdsLevel, TheTutorialsAdvertFreezesTheClimbAndLetsGoOfTheSteering) {
    ASSERT_TRUE(ui().hold(*h.find(vltest::hudPanel("TouchLeft"))));
    h.engine.input.pressKey("D");
    h.run(30);
    ASSERT_TRUE(soul().isMoveLeft && soul().isMoveRight);
    ASSERT_TRUE(ui().tap(*h.find(vltest::hudTopBar("btn_Tutorial"))));
    ASSERT_EQ(ads().card(), vl::Ads::Card::Interstitial);
    // One frame passes before the position and clock are noted, so that the 120 frames after it,
    // two seconds of play, are compared with a game that is already frozen.
    h.run(1);
    const vl::vec3 at = soul().entity().position();
    const std::string clock =
        h.find(vltest::hudTopBar("TimeBox/Time"))->getComponent<vl::Text>()->text;
    h.run(120);
    EXPECT_EQ(soul().entity().position(), at);
    EXPECT_EQ(h.find(vltest::hudTopBar("TimeBox/Time"))->getComponent<vl::Text>()->text, clock);
    EXPECT_FALSE(soul().isMoveLeft);  // the finger was let go when the card came up
    ASSERT_TRUE(ui().tap(*ads().cardEntity()->find("Panel/Close")));
    h.run(1);
    EXPECT_FALSE(soul().isMoveRight);  // the key's up reaches the soul on the first frame back
    EXPECT_TRUE(h.find(vltest::hudPanel("panel_Tutorial"))->activeSelf());
}

TEST_F(HouseAdsLevel, AWatchedVideoRevivesTheSoulAndAClosedOneDoesNot) {
    soul().isDead = true;
    h.call("HUD", "zUIGroupController.f_PanelRevival_TurnOn");
    // The death's own interstitial comes first.
    ASSERT_EQ(ads().card(), vl::Ads::Card::Interstitial);
    h.runFor(2.1);
    ASSERT_TRUE(ui().tap(*ads().cardEntity()->find("Panel/Close")));
    h.run(1);
    // Read after the death and just before the video, so the difference of one checked below is
    // the price of the revival alone.
    const int lives = h.get("Player", "zPlayer.life").get<int>();
    ASSERT_TRUE(ui().tap(*h.find(vltest::hudCard("panel_Revival", "btn_Revive"))));
    ASSERT_EQ(ads().card(), vl::Ads::Card::Rewarded);
    // The video runs about five seconds: at 4.9 s the soul must still be dead, and by 5.2 s the
    // card is gone and the soul alive.
    h.runFor(4.9);
    EXPECT_TRUE(soul().isDead);
    h.runFor(0.3);
    EXPECT_EQ(ads().card(), vl::Ads::Card::None);
    EXPECT_FALSE(soul().isDead);
    EXPECT_EQ(h.get("Player", "zPlayer.life").get<int>(), lives - 1);

    soul().isDead = true;
    h.call("HUD", "zUIGroupController.f_PanelRevival_TurnOn");
    ASSERT_TRUE(ui().tap(*h.find(vltest::hudCard("panel_Revival", "btn_Revive"))));
    h.runFor(1);
    ASSERT_TRUE(ui().tap(*ads().cardEntity()->find("Panel/Close")));
    // Longer than a whole video, so a reward that still arrived after the early close would show
    // up as a living soul.
    h.runFor(6);
    EXPECT_TRUE(soul().isDead);
}

}  // namespace
