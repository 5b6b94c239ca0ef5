// Every panel of a level's HUD, and the home screen's settings, driven by
// gamepad and keyboard events of input scripts through the real program:
// where the focus rests, what the d-pad / arrows, A / Enter / Space, B /
// Escape and Start do, and that the shoulders, the stick and the arrows
// steer the soul.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/harness.hpp"

namespace {

using vltest::dumpEntity;

using nlohmann::json;

// Defined ahead of P, R and G, which are built from it during static initialisation; within one
// source file that runs in order of definition.
const std::string kHud = "HUD/Canvas/";

// One run of the program and the state expected in its dump. An empty active or soul list checks
// nothing, and a null endScene means the run must end in the scene it began in. Members are filled
// by position, so a case that sets soul or frames has to write the ones before it too. frames must
// outlast the last event of the script.
struct NavCase {
    const char* name;
    const char* scene;
    const char* script;
    const char* focus;  // the dump's focus, "" for none
    std::vector<std::pair<std::string, bool>> active;
    const char* endScene = nullptr;                    // the scene at the end, when it changes
    std::vector<std::pair<std::string, bool>> soul{};  // zPlayer fields
    int frames = 90;
};

// GoogleTest finds this by argument-dependent lookup and prints a case by its name; without it the
// struct would show up as raw bytes.
void PrintTo(const NavCase& c, std::ostream* os) { *os << c.name; }

// Writes the script to a file, runs the game on it as a separate process and returns the parsed
// state dump. A bad exit status is recorded as a failure but the dump is still read; if it cannot
// be opened, the result is a null JSON value.
json runScript(const std::string& tag, const std::string& scene, const std::string& script,
               int frames) {
    const std::string dir = vltest::tempDir("padnav_" + tag);
    const std::string input = dir + "/nav.input";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the program opens it.
    std::ofstream(input) << script;
    const std::string dump = dir + "/dump.json";
    // Paths are quoted so that spaces survive the shell. The data directory is the temp directory
    // as well, so saves stay apart from a player's own.
    const std::string cmd = std::string("\"") + VORLANTH_BINARY + "\" --headless --scene " + scene +
                            " --input \"" + input + "\" --frames " + std::to_string(frames) +
                            " --data-dir \"" + dir + "\" --dump \"" + dump + "\" > \"" + dir +
                            "/out.txt\" 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::ifstream in(dump);
    EXPECT_TRUE(in.good()) << dump;
    return in.good() ? json::parse(in) : json();
}

class PadNavigation : public ::testing::TestWithParam<NavCase> {};

TEST_P(PadNavigation, FocusAndPanelsAsTheButtonsSay) {
    const NavCase& c = GetParam();
    const json d = runScript(c.name, c.scene, c.script, c.frames);
    // Stops on the null value of a missing dump before its fields are read.
    ASSERT_TRUE(d.is_object());
    // A null focus means that nothing holds it; it becomes "" here because get<std::string>()
    // throws on null.
    const std::string focus = d["focus"].is_null() ? "" : d["focus"].get<std::string>();
    EXPECT_EQ(focus, c.focus);
    EXPECT_EQ(d["scene"], c.endScene ? c.endScene : c.scene);
    for (const auto& [path, on] : c.active) {
        const json* e = dumpEntity(d, path);
        ASSERT_NE(e, nullptr) << path;
        EXPECT_EQ((*e)["active"].get<bool>(), on) << path;
    }
    for (const auto& [field, on] : c.soul) {
        const json* e = dumpEntity(d, "Player");
        ASSERT_NE(e, nullptr);
        EXPECT_EQ((*e)["components"]["zPlayer"][field].get<bool>(), on) << field;
    }
}

// Scripts run for 90 frames (1.5 s) unless a case says; every press is let
// go a few frames later.
#define PRESS(t, b) t " pad-down " b "\n" t "5 pad-up " b "\n"
// The time is pasted as text: KEY("0.2", "UP") gives a press at 0.2 and, with the 5 appended, a
// release at 0.25, three frames later. So t must be a string literal with one decimal; "1" would
// release at 15. Neighbouring uses join into one script.
#define KEY(t, k) t " key-down " k "\n" t "5 key-up " k "\n"

const std::string P = kHud + "panel_Pause";
const std::string R = kHud + "restartpanel";
const std::string G = kHud + "gomainpanel";

// Most scripts open a panel, then press something that shows where the focus was. In the restart
// case START rests on Resume, DPDOWN moves on, and A opens the question, whose focus starts on No.
// The two revival cases differ in one button: A clears isDead and closes the panel, DPUP leaves
// both as they were. The boss warning stays open on B. The way to the menu presses its last key at
// 1.1, leaving 0.4 seconds for the scene change.
INSTANTIATE_TEST_SUITE_P(
    Hud, PadNavigation,
    ::testing::Values(
        NavCase{"StartPausesOnResume",
                "0_0",
                PRESS("0.2", "START"),
                "HUD/Canvas/panel_Pause/Card/btn_Resume",
                {{P, true}}},
        NavCase{"StartAgainResumes",
                "0_0",
                PRESS("0.2", "START") PRESS("0.5", "START"),
                "",
                {{P, false}}},
        NavCase{"BClosesThePauseWithoutReopening",
                "0_0",
                PRESS("0.2", "START") PRESS("0.5", "B"),
                "",
                {{P, false}}},
        NavCase{"EscapePausesAndResumes",
                "0_0",
                KEY("0.2", "ESCAPE") KEY("0.5", "ESCAPE"),
                "",
                {{P, false}}},
        NavCase{"DpadDownAndAOpenTheRestartQuestionOnNo",
                "0_0",
                PRESS("0.2", "START") PRESS("0.4", "DPDOWN") PRESS("0.6", "A"),
                "HUD/Canvas/restartpanel/Card/btn_No",
                {{P, true}, {R, true}}},
        NavCase{"BAnswersNoAndTheFocusReturnsToThePause",
                "0_0",
                PRESS("0.2", "START") PRESS("0.4", "DPDOWN") PRESS("0.6", "A") PRESS("0.8", "B"),
                "HUD/Canvas/panel_Pause/Card/btn_Resume",
                {{P, true}, {R, false}}},
        NavCase{"KeysGoToTheMenuThroughItsQuestion",
                "0_0",
                KEY("0.1", "ESCAPE") KEY("0.3", "DOWN") KEY("0.5", "DOWN") KEY("0.7", "RETURN")
                    KEY("0.9", "RIGHT") KEY("1.1", "SPACE"),
                "Canvas/Circles/Circle0",  // the chooser opens on its first circle
                {},
                "ChooseMaps"},
        NavCase{"TheMenuQuestionOpensOnNo",
                "0_0",
                KEY("0.1", "ESCAPE") KEY("0.3", "DOWN") KEY("0.5", "DOWN") KEY("0.7", "RETURN"),
                "HUD/Canvas/gomainpanel/Card/btn_No",
                {{G, true}}},
        NavCase{"RevivalOpensOnReviveAndAPressesIt",
                "0_0",
                "0.2 set Player zPlayer.isDead true\n"
                "0.2 call Player zPlayer.Dead_ShowRevival\n" PRESS("0.5", "A"),
                "",
                {{kHud + "panel_Revival", false}},
                nullptr,
                {{"isDead", false}}},
        NavCase{"RevivalFocus",
                "0_0",
                "0.2 set Player zPlayer.isDead true\n"
                "0.2 call Player zPlayer.Dead_ShowRevival\n" PRESS("0.5", "DPUP"),
                "HUD/Canvas/panel_Revival/Card/btn_Revive",
                {{kHud + "panel_Revival", true}},
                nullptr,
                {{"isDead", true}}},
        NavCase{"AdsPanelButtonAddsLivesAndCloses",
                "0_0",
                "0.2 call HUD zUIGroupController.f_PanelAds_TurnON\n" PRESS("0.4", "A"),
                "",
                {{kHud + "panel_Ads", false}}},
        NavCase{"TutorialClosesWithB",
                "0_0",
                "0.2 call HUD zUIGroupController.f_TutorialPanel_TurnOn\n" PRESS("0.4", "DPDOWN")
                    PRESS("0.6", "B"),
                "",
                {{kHud + "panel_Tutorial", false}, {P, false}}},
        NavCase{"WinPanelOpensOnNextLevel",
                "0_0",
                "0.2 call GameController zGameController.f_Win\n" PRESS("0.5", "DPUP"),
                "HUD/Canvas/panel_Win/Card/btn_NextLevel",
                {{kHud + "panel_Win", true}}},
        NavCase{"WinPanelDpadReachesItsOtherButtons",
                "0_0",
                "0.2 call GameController zGameController.f_Win\n" PRESS("0.5", "DPDOWN")
                    PRESS("0.7", "DPDOWN"),
                "HUD/Canvas/panel_Win/Card/btn_Restart",
                {{kHud + "panel_Win", true}}},
        NavCase{"NextCircleWinOpensOnNextCircle",
                "0_0",
                "0.2 call GameController zGameController.f_WinToNextCircle\n" PRESS("0.5", "DPUP"),
                "HUD/Canvas/panel_WinToNextCircle/Card/btn_NextCircle",
                {{kHud + "panel_WinToNextCircle", true}}},
        NavCase{"BossWarningOpensOnReady",
                "0_0",
                "0.2 call HUD zUIGroupController.f_BossWarningPanel_TurnOn\n" PRESS("0.5", "B"),
                "HUD/Canvas/panel_BossWarning/Card/btn_Ready",
                {{kHud + "panel_BossWarning", true}}},
        NavCase{"InPlayTheTopBarTakesNoFocus",
                "0_0",
                PRESS("0.2", "DPDOWN") PRESS("0.4", "A"),
                "",
                {{P, false}, {kHud + "panel_Tutorial", false}}}));

// The chooser cases build on each other: B at 1.5 skips the intro onto Circle0, A at 2.5 opens its
// levels on Level0, and DPRIGHT at 4.5 lands on Right. They need 300 frames, 5 seconds, because
// the usual 90 end at 1.5. In the slider case DPDOWN goes from SoundToggle to Music, and DPLEFT
// must leave the focus there.
INSTANTIATE_TEST_SUITE_P(
    Menus, PadNavigation,
    ::testing::Values(
        NavCase{"HomeOpensOnPlay", "HomeScreen", PRESS("0.2", "DPDOWN"), "Canvas/Play", {}},
        NavCase{"HomeSettingsCloseWithB",
                "HomeScreen",
                "0.2 tap Canvas/SettingsButton\n" PRESS("0.5", "B"),
                "Canvas/Play",
                {{"Canvas/Settings", false}}},
        // The volume sliders take the focus too (left and right set them).
        NavCase{"HomeSettingsSlidersTakeTheFocus",
                "HomeScreen",
                "0.2 tap Canvas/SettingsButton\n" PRESS("0.5", "DPUP") PRESS("0.7", "DPDOWN")
                    PRESS("0.9", "DPLEFT"),
                "Canvas/Settings/Card/Music",
                {{"Canvas/Settings", true}}},
        NavCase{"HomeSettingsOpenOnTheirFirstControl",
                "HomeScreen",
                "0.2 tap Canvas/SettingsButton\n" PRESS("0.5", "DPUP"),
                "Canvas/Settings/Card/SoundToggle",
                {{"Canvas/Settings", true}}},
        // The chooser's first opening plays the intro: B skips it.
        NavCase{"IntroSkipsWithBOntoTheFirstCircle",
                "HomeScreen",
                "0.1 load ChooseMaps\n" PRESS("1.5", "B"),
                "Canvas/Circles/Circle0",
                {{"Canvas/Intro", false}},
                "ChooseMaps",
                {},
                300},
        // A circle's levels open on its first; the d-pad passes locked ones.
        NavCase{"ACircleOpensOnItsFirstLevel",
                "HomeScreen",
                "0.1 load ChooseMaps\n" PRESS("1.5", "B") PRESS("2.5", "A"),
                "Canvas/Levels/Group0/List/Content/Level0",
                {},
                "ChooseMaps",
                {},
                300},
        NavCase{"TheDpadPassesLockedLevels",
                "HomeScreen",
                "0.1 load ChooseMaps\n" PRESS("1.5", "B") PRESS("2.5", "A") PRESS("4.5", "DPRIGHT"),
                "Canvas/Levels/Group0/Right",
                {},
                "ChooseMaps",
                {},
                300}));

// left and right are the expected isMoveLeft and isMoveRight. They are separate flags, so both can
// be true.
struct SteerCase {
    const char* script;
    bool left, right;
};

class PadSteering : public ::testing::TestWithParam<SteerCase> {};

TEST_P(PadSteering, ShouldersStickAndArrowsSteer) {
    const SteerCase& c = GetParam();
    // 30 frames are half a second, so a release at 0.3 still has about 12 frames to take effect
    // before the dump.
    const json d = runScript("steer", "0_0", c.script, 30);
    const json* soul = dumpEntity(d, "Player");
    ASSERT_NE(soul, nullptr);
    EXPECT_EQ((*soul)["components"]["zPlayer"]["isMoveLeft"].get<bool>(), c.left) << c.script;
    EXPECT_EQ((*soul)["components"]["zPlayer"]["isMoveRight"].get<bool>(), c.right) << c.script;
}

// Inputs without a release stay held to the end, so the dump still shows the steering. Opposite
// sides held together set both flags; neither cancels the other. With A and STICKLEFT both down,
// letting go of A at 0.3 leaves the stick holding left, whereas the lone RIGHTSHOULDER, once
// released, leaves both flags false.
INSTANTIATE_TEST_SUITE_P(
    Inputs, PadSteering,
    ::testing::Values(
        SteerCase{"0.1 pad-down LEFTSHOULDER\n", true, false},
        SteerCase{"0.1 pad-down STICKRIGHT\n", false, true},
        SteerCase{"0.1 pad-down LEFTSHOULDER\n0.1 pad-down RIGHTSHOULDER\n", true, true},
        SteerCase{"0.1 key-down LEFT\n0.1 key-down D\n", true, true},
        // One of two held inputs let go: still steering that way.
        SteerCase{"0.1 key-down A\n0.1 pad-down STICKLEFT\n0.3 key-up A\n", true, false},
        SteerCase{"0.1 pad-down RIGHTSHOULDER\n0.3 pad-up RIGHTSHOULDER\n", false, false}));

}  // namespace
