// The leaderboard and achievements screens over the embedded service: the
// list per kind with this device's bests (unranked runs marked), a board
// opened from its row and back, why world ranks are missing, the states of
// the achievements, and closing with the button or the back key.
#include <gtest/gtest.h>

#include <climits>

#include "platform/leaderboard.hpp"
#include "platform/ui.hpp"
#include "progress/leaderboard_screens.hpp"
#include "progress/zLeaderboardScreen.hpp"
#include "support/harness.hpp"
#include "support/small_boards.hpp"

namespace {

// The base fixture supplies the harness h and the boards behind lb(). Reports go straight to the
// service, so the tests fix exactly which bests exist before a screen opens.
class Screens : public vltest::SmallBoardsTest {
protected:
    Screens() : SmallBoardsTest("lb-screens") {}
    // Reads runRanked() at the moment of the call, so a markRunUnranked between two reports
    // affects just the later one.
    void report(const std::string& board, std::int64_t score) {
        lb().service().reportScore(board, score, lb().runRanked(), nullptr);
    }
    // The path goes into the marker, so a failed comparison names the entity that was not found.
    std::string textAt(const std::string& path) {
        vl::Entity* e = h.find(path);
        vl::Text* t = e ? e->getComponent<vl::Text>() : nullptr;
        return t ? t->text : "<missing " + path + ">";
    }
    bool open(const char* screen) { return openLeaderboardScreen(h.engine, {screen}); }
    bool screenOpen() const { return openLeaderboardScreenRoot(h.engine) != nullptr; }
    // Null when no screen is open, and also when the open one is the achievements screen, which
    // has no such component.
    zLeaderboardScreen* boardsScreen() const {
        vl::Entity* e = openLeaderboardScreenRoot(h.engine);
        return e ? e->getComponent<zLeaderboardScreen>() : nullptr;
    }
};

TEST_F(Screens, TheBoardsScreenListsOwnBestsPerKindAndOpensABoard) {
    report("a_bt", 47000);
    lb().markRunUnranked("test mode");
    // 125000 is 2 minutes and 5 seconds, shown as "2:05", with the suffix that marks a run in test
    // mode.
    report("b_bt", 125000);
    ASSERT_TRUE(open("prefab_LeaderboardScreen"));
    h.run(1);
    ASSERT_TRUE(screenOpen());
    const std::string list = "LeaderboardScreen/Card/Body/";
    EXPECT_EQ(textAt(list + "row_a_bt/Best"), "47 秒");
    EXPECT_EQ(textAt(list + "row_b_bt/Best"), "2:05（测试）");
    EXPECT_EQ(textAt(list + "row_b_bt/Level"), "0-2");
    EXPECT_EQ(h.find(list + "row_a_d"), nullptr);  // the other tab
    EXPECT_EQ(textAt(list + "Status"), "未连接排行榜服务器：只显示本机记录");

    auto* ui = h.engine.subsystem<vl::UI>();
    ASSERT_TRUE(ui->tap(*h.find(list + "tab_Deaths")));
    h.run(1);
    // No deaths were reported for this board, so its row says the level is not cleared yet.
    EXPECT_EQ(textAt(list + "row_a_d/Best"), "未通关");
    EXPECT_EQ(h.find(list + "row_a_bt"), nullptr);
    ASSERT_TRUE(ui->tap(*h.find(list + "row_a_d")));
    h.run(2);
    EXPECT_EQ(boardsScreen()->openedBoard(), "a_d");
    EXPECT_EQ(textAt(list + "Board"), "关卡 0-1 · 死亡次数");
    EXPECT_EQ(textAt(list + "Status"), "未连接排行榜服务器：只显示本机记录");  // no world board
    EXPECT_EQ(textAt(list + "HistHead"), "本机还没有记录");
    // While a board is open the tabs are switched off, not removed, so they can still be found by
    // path.
    EXPECT_FALSE(h.find(list + "tab_Time")->activeSelf());
    ASSERT_TRUE(ui->tap(*h.find(list + "btn_Back")));
    h.run(1);
    EXPECT_TRUE(boardsScreen()->openedBoard().empty());
    // The deaths row is back, so leaving a board returns to the tab it was opened from and not to
    // the first one.
    EXPECT_TRUE(h.find(list + "row_a_d")->activeInHierarchy());
    ASSERT_TRUE(ui->tap(*h.find("LeaderboardScreen/Card/btn_Close")));
    h.run(2);
    EXPECT_FALSE(screenOpen());
    EXPECT_EQ(h.find("LeaderboardScreen"), nullptr);
}

TEST_F(Screens, AnOpenedBoardListsTheLatestBestsOfThisDeviceNewestFirst) {
    // Each score beats the one before, so all three enter the history. Newest first puts 70000 at
    // hist0 as "1:10" and 90000 at hist2 as "1:30".
    for (std::int64_t s : {90000, 80000, 70000}) report("a_bt", s);
    ASSERT_TRUE(open("prefab_LeaderboardScreen"));
    boardsScreen()->f_Row(0);
    h.run(2);
    const std::string body = "LeaderboardScreen/Card/Body/";
    EXPECT_EQ(textAt(body + "HistHead"), "本机最佳记录");
    EXPECT_EQ(textAt(body + "hist0/Score"), "1:10");
    EXPECT_EQ(textAt(body + "hist2/Score"), "1:30");
    // The date depends on the day the test runs, so only its length is checked.
    EXPECT_EQ(textAt(body + "hist0/Date").size(), 10u);  // 2026-01-01
    EXPECT_EQ(h.find(body + "hist3"), nullptr);
}

TEST_F(Screens, TheAchievementsScreenShowsEachStateAndClosesWithTheBackKey) {
    // 20 seconds on one board is enough for the first achievement but not for "both", giving one
    // reached out of three.
    report("a_bt", 20000);
    ASSERT_TRUE(open("prefab_AchievementsScreen"));
    h.run(1);
    const std::string body = "AchievementsScreen/Card/Body/";
    EXPECT_EQ(textAt(body + "Count"), "已达成 1 / 3");
    EXPECT_EQ(textAt(body + "ach_fast/State"), "已达成");
    EXPECT_EQ(textAt(body + "ach_both/State"), "未达成");
    EXPECT_EQ(textAt(body + "ach_fast/Title"), "Fast");
    h.engine.input.pressKey("ESCAPE");
    h.run(2);
    EXPECT_FALSE(screenOpen());
    EXPECT_EQ(h.find("AchievementsScreen"), nullptr);
}

TEST_F(Screens, OneScreenAtATimeAndASceneChangeTakesItAway) {
    ASSERT_TRUE(open("prefab_LeaderboardScreen"));
    ASSERT_TRUE(open("prefab_AchievementsScreen"));
    // Three screens open without a frame between them, so replaced ones may still await
    // destruction. Lookups by name must already reach the new screen; one frame later it must be
    // the only one.
    ASSERT_TRUE(open("prefab_LeaderboardScreen"));
    EXPECT_TRUE(h.find("LeaderboardScreen")->getComponent<zLeaderboardScreen>());
    EXPECT_FALSE(h.find("LeaderboardScreen")->pendingDestroy());  // the new one, found by name
    h.run(1);
    EXPECT_EQ(h.engine.findComponents<zLeaderboardScreen>().size(), 1u);
    EXPECT_EQ(h.find("AchievementsScreen"), nullptr);
    ASSERT_TRUE(h.loadText(R"({ "entities": [] })"));
    h.run(1);
    EXPECT_FALSE(screenOpen());
}

// Covers the edges of the format: 59999 is cut down to 59 seconds and not rounded up, minutes
// start at exactly 60000, and an hour stays in minutes as "60:00".
TEST(ScoreTexts, TimesInSecondsOrMinutesAndCounts) {
    struct Case {
        vl::BoardKind kind;
        std::int64_t score;
        const char* text;
    } cases[] = {{vl::BoardKind::Time, 47000, "47 秒"},   {vl::BoardKind::Time, 59999, "59 秒"},
                 {vl::BoardKind::Time, 60000, "1:00"},    {vl::BoardKind::Time, 125000, "2:05"},
                 {vl::BoardKind::Time, 3600000, "60:00"}, {vl::BoardKind::Count, 3, "3 次"}};
    for (const Case& c : cases) EXPECT_EQ(formatScore(c.kind, c.score), c.text) << c.score;
}

}  // namespace
