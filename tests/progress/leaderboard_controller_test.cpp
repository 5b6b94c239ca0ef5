// The leaderboard client: which board a report goes to and with what score,
// the signed-in rule, sign-in and the screens, the singleton rule, and the
// win flow's reports.
#include <gtest/gtest.h>

#include <climits>
#include <optional>

#include "level/zGameController.hpp"
#include "platform/engine.hpp"
#include "platform/leaderboard.hpp"
#include "progress/GameInfo.hpp"
#include "progress/LeaderBoardController.hpp"
#include "progress/leaderboard_screens.hpp"
#include "progress/zAchievementsScreen.hpp"
#include "progress/zHighScoreController.hpp"
#include "progress/zMapController.hpp"
#include "support/fake_leaderboard.hpp"
#include "support/harness.hpp"
#include "support/level_fixture.hpp"
#include "support/stores.hpp"

namespace {

// Runs the leaderboard client against a fake service that records reports and sign-ins and gives
// its answers on a later frame. The first tests call the client directly; the later ones go
// through a level's win, HUD button and test controls to reach the same service. The fake's
// signed-in flag decides whether a report or screen request gets through, and its answer flag
// decides whether the request succeeds. Tests that depend on an answer must therefore run a frame
// before checking its effect.
const std::string kClient =
    vltest::storesScene({.map = false, .scores = false, .leaderboard = true});

// Adds 1 for each line that is both a warning and contains the text; the same text at another log
// level does not count.
std::size_t warningsAbout(const vl::Log& log, const std::string& part) {
    std::size_t n = 0;
    for (const auto& l : log.lines())
        n += l.level == vl::LogLevel::Warning && l.text.find(part) != std::string::npos;
    return n;
}

class LeaderBoard : public ::testing::Test {
protected:
    // The scene is loaded first and the fake installed afterwards, so the calls made by the tests
    // reach the fake. A fatal failure here keeps the test body from running with a null pointer.
    void SetUp() override {
        ASSERT_TRUE(h.loadText(kClient, "HomeScreen"));
        ASSERT_TRUE(LeaderBoardController::instance);
        fake = &vltest::installFake(h.engine);
    }
    LeaderBoardController& client() { return *LeaderBoardController::instance; }
    vl::Leaderboards& boards() { return *h.engine.subsystem<vl::Leaderboards>(); }
    bool screenOpen() const { return openLeaderboardScreenRoot(h.engine) != nullptr; }
    vltest::Harness h;
    // Points at the fake that installFake returned; the fixture never deletes it.
    vltest::FakeLeaderboard* fake = nullptr;
};

TEST_F(LeaderBoard, ReportsGoToTheLevelsBoardWithTheScaledScore) {
    struct Case {
        const char* what;
        bool time;
        int circle, level, value;
        bool signedIn;
        // Empty means that no report may arrive at all; the score is then not checked.
        std::optional<std::string> board;
        std::int64_t score;
        // True only for circles 0 and 1 with a level that has no board. An unknown circle or a
        // signed-out player is dropped without this warning.
        bool warns;
    } cases[] = {
        {"47 s on circle 0 level 2", true, 0, 2, 47, true, "c0_l3_bt", 47000, false},
        {"3 deaths on circle 0 level 0", false, 0, 0, 3, true, "c0_l1_d", 3, false},
        {"circle 1 level 0", true, 1, 0, 61, true, GameInfo::C1_leaderboard_BestTime[0], 61000,
         false},
        {"circle 1 level 14 deaths", false, 1, 14, 0, true, "c1_l15_d", 0, false},
        {"signed out: time", true, 0, 2, 47, false, std::nullopt, 0, false},
        {"signed out: deaths", false, 0, 0, 3, false, std::nullopt, 0, false},
        {"circle 2", true, 2, 0, 47, true, std::nullopt, 0, false},
        {"circle -1", false, -1, 0, 3, true, std::nullopt, 0, false},
        {"circle 1 level 15", true, 1, 15, 47, true, std::nullopt, 0, true},
        {"circle 1 level 24 deaths", false, 1, 24, 2, true, std::nullopt, 0, true},
        {"circle 0 level 5", true, 0, 5, 47, true, std::nullopt, 0, true},
        {"negative level", false, 0, -1, 2, true, std::nullopt, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fake->reports.clear();
        fake->signedIn = c.signedIn;
        // The log keeps growing across the cases, so each one compares the count before and after
        // its own call.
        const auto warnings = warningsAbout(h.engine.log, "has no leaderboard for level");
        if (c.time)
            client().ReportScore_BestTime(c.circle, c.level, c.value);
        else
            client().ReportScore_Deaths(c.circle, c.level, c.value);
        if (c.board) {
            ASSERT_EQ(fake->reports.size(), 1u);
            // Levels count from 0 but board names from 1, so circle 0 level 2 reports to c0_l3_bt.
            // Its 47 seconds become 47000, while death counts go out unscaled.
            EXPECT_EQ(fake->reports[0].board, *c.board);
            EXPECT_EQ(fake->reports[0].score, c.score);
        } else {
            EXPECT_TRUE(fake->reports.empty());
        }
        EXPECT_EQ(warningsAbout(h.engine.log, "has no leaderboard for level") > warnings, c.warns);
        // The count is never reset, so this covers all the cases so far, including the signed-out
        // ones.
        EXPECT_EQ(fake->authentications, 0);  // a report never signs in
    }
}

TEST_F(LeaderBoard, TimeScoreIsThirtyTwoBitMillisecondsWidenedWithItsSign) {
    EXPECT_EQ(LeaderBoardController::timeScore(47), 47000);
    // The largest number of seconds whose milliseconds still fit 32 signed bits: the limit is
    // 2147483647.
    EXPECT_EQ(LeaderBoardController::timeScore(2147483), 2147483000);
    // 2147484000 is past the limit, and taking away 4294967296 gives -2147483296. Widening before
    // the multiplication would change this result.
    EXPECT_EQ(LeaderBoardController::timeScore(2147484), -2147483296);  // wrapped, sign kept
    EXPECT_EQ(LeaderBoardController::timeScore(INT_MAX), -1000);
    client().ReportScore_BestTime(0, 0, INT_MAX);
    // The wrapped score is sent as it is; the client does not hold back a negative one.
    ASSERT_EQ(fake->reports.size(), 1u);
    EXPECT_EQ(fake->reports[0].score, -1000);
}

TEST_F(LeaderBoard, AnsweredReportsLogOnTheGameThreadOnlyOnSuccess) {
    client().ReportScore_BestTime(0, 1, 50);
    client().ReportScore_Deaths(0, 1, 2);
    EXPECT_FALSE(h.logged("Changed HighScore of Best Time"));  // answers come with the next frame
    h.run(1);
    EXPECT_TRUE(h.logged("Changed HighScore of Best Time"));
    EXPECT_TRUE(h.logged("Changed HighScore of Deaths"));
    fake->answer = false;
    client().ReportScore_BestTime(0, 1, 40);
    h.run(1);
    // The count stays at the 1 from the earlier success, so the refused report logged nothing.
    EXPECT_EQ(h.engine.log.count("Changed HighScore of Best Time"), 1u);
}

TEST_F(LeaderBoard, OpeningTheBoardsSignedOutSignsInAndShowsNothing) {
    fake->signedIn = false;
    client().OpenLeaderboards();
    EXPECT_TRUE(h.logged("Try to call OpenLeaderboards function"));
    EXPECT_TRUE(h.logged("authenticated == false, goi ham login"));
    EXPECT_EQ(fake->authentications, 1);
    // The sign-in answer needs a frame to arrive; before that the player still counts as signed
    // out.
    h.run(2);
    EXPECT_TRUE(h.logged("Login thanh cong nha cu"));
    EXPECT_FALSE(screenOpen());  // the player presses again
    client().OpenLeaderboards();
    EXPECT_TRUE(h.logged("authenticated == true, show leaderboard UI"));
    EXPECT_TRUE(screenOpen());
    // Still 1: the second press found the player signed in and went straight to the screen.
    EXPECT_EQ(fake->authentications, 1);
}

TEST_F(LeaderBoard, SignInAndAchievementsFollowTheSignedInFlag) {
    client().LoginGameCenter();  // signed in already: nothing
    EXPECT_EQ(fake->authentications, 0);
    fake->signedIn = false;
    // Makes the coming sign-in fail, which leads to the error text checked below.
    fake->answer = false;
    client().OpenAchivements();
    EXPECT_FALSE(screenOpen());
    client().LoginGameCenter();
    h.run(1);
    EXPECT_TRUE(h.logged("Can not login. Please input your account to game center."));
    // Set by hand because the refused sign-in left the player signed out.
    fake->signedIn = true;
    client().OpenAchivements();
    ASSERT_TRUE(screenOpen());
    // An open screen alone could be the leaderboards, so the component tells which one it is.
    EXPECT_TRUE(openLeaderboardScreenRoot(h.engine)->getComponent<zAchievementsScreen>());
}

TEST_F(LeaderBoard, TheClientIsLongLivedAndItsTablesAreGameInfos) {
    // Comparing addresses proves that these are the same tables and not copies with equal
    // contents.
    EXPECT_EQ(&LeaderBoardController::C0_leaderboard_BestTime, &GameInfo::C0_leaderboard_BestTime);
    EXPECT_EQ(&LeaderBoardController::C1_leaderboard_Deaths, &GameInfo::C1_leaderboard_Deaths);
    // Index 14 is the last circle 1 level with a board, which is why level 15 is the first to warn
    // above.
    EXPECT_EQ(GameInfo::C1_leaderboard_BestTime[14], "c1_l15_bt");
    EXPECT_EQ(GameInfo::C0_leaderboard_Deaths[4], "c0_l5_d");
    LeaderBoardController* first = &client();
    // Loading the scene again brings in a second client. After one frame the first must still be
    // the instance and the only one left.
    ASSERT_TRUE(h.loadText(kClient, "HomeScreen"));
    h.run(1);
    EXPECT_EQ(LeaderBoardController::instance.get(), first);
    EXPECT_EQ(h.engine.findComponents<LeaderBoardController>().size(), 1u);
    // Two kinds times 5 levels of circle 0 and 15 of circle 1. The scene has been loaded twice by
    // now, so declaring the boards again would show here.
    EXPECT_EQ(boards().boards().size(),
              40u);  // declared once per kind and level of circles 0 and 1
}

// The win flow reports what it stores, and the deaths step still runs after
// a level that has no board.
class WinReports : public leveltest::LevelTest {};

TEST_F(WinReports, BetterResultsAreReportedAfterTheyAreStored) {
    struct Case {
        const char* what;
        int circle, level;
        float seconds;
        int deaths;
        std::vector<std::string> boards;
    } cases[] = {
        {"circle 0 level 2", 0, 2, 47.8f, 3, {"c0_l3_bt", "c0_l3_d"}},
        {"circle 1 level 15 has no board", 1, 15, 80.0f, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        leveltest::SceneOptions o;
        o.store = true;
        o.circle = c.circle;
        o.level = c.level;
        load(o);
        // Installed anew after every load, so each round starts with an empty report list.
        auto& fake = vltest::installFake(h.engine);
        zMapController::instance->IDCircleChoose = c.circle;  // the first round's store lives on
        zMapController::instance->IDLevelChoose = c.level;
        hud().second = c.seconds;
        soul().deathCount = c.deaths;
        // Both results beat the first-run 2147483647, so this win stores time and deaths and then
        // tries to report each.
        zGameController::instance->f_Win();
        std::vector<std::string> got;
        for (const auto& r : fake.reports) got.push_back(r.board);
        // The order matters: the time report comes before the deaths report.
        EXPECT_EQ(got, c.boards);
        // Level 15 is stored although it has no board, because the store covers 25 levels of
        // circle 1 and the boards only 15.
        EXPECT_EQ(zHighScoreController::instance->GetHighScore_Deaths(c.circle, c.level), c.deaths);
        if (!c.boards.empty()) {
            EXPECT_EQ(fake.reports[0].score, 47000);
            EXPECT_EQ(fake.reports[1].score, c.deaths);
        }
        // No better result: nothing stored, nothing reported.
        fake.reports.clear();
        // The same run again: 47.8 is not less than the stored 47, and the deaths are equal.
        zGameController::instance->f_Win();
        EXPECT_TRUE(fake.reports.empty());
    }
}

TEST_F(WinReports, TheHudsLeaderboardButtonOpensTheBoardsOrSignsIn) {
    leveltest::SceneOptions o;
    o.store = true;
    load(o);
    auto& fake = vltest::installFake(h.engine);
    fake.signedIn = false;
    hud().f_Leaderboard();
    EXPECT_EQ(fake.authentications, 1);
    // Lets the sign-in answer arrive; it must not open the screen by itself.
    h.run(1);
    EXPECT_FALSE((openLeaderboardScreenRoot(h.engine) != nullptr));
    hud().f_Leaderboard();
    EXPECT_TRUE((openLeaderboardScreenRoot(h.engine) != nullptr));
    // One line per press, so both went through the client's open call, signed in or not.
    EXPECT_EQ(h.engine.log.count("Try to call OpenLeaderboards function"), 2u);
}

TEST_F(WinReports, TestModeOrADevelopmentReviveMarksTheRunUnranked) {
    leveltest::SceneOptions o;
    o.store = true;
    load(o);
    auto& fake = vltest::installFake(h.engine);
    soul().f_TestMode();
    // Even after a second call the run stays unranked, as the win below shows.
    soul().f_TestMode();
    hud().second = 30;
    zGameController::instance->f_Win();
    // Fatal on purpose, since the next line reads the first report.
    ASSERT_FALSE(fake.reports.empty());
    // The report is still sent; only its ranked flag is cleared.
    EXPECT_FALSE(fake.reports[0].ranked);
    load(o);  // a new scene counts again
    auto& lb = *h.engine.subsystem<vl::Leaderboards>();
    EXPECT_TRUE(lb.runRanked());
    h.engine.input.pressKey("M");  // the development revive
    // The key has to be down while a frame runs for the level to see it.
    h.run(1);
    h.engine.input.releaseKey("M");
    h.run(1);
    // Checked after the key is released and another frame has run, so the mark outlasts the key
    // press.
    EXPECT_FALSE(lb.runRanked());
    EXPECT_EQ(lb.unrankedWhy(), "development key M");
}

}  // namespace
