// The win panel's results: the run's time and deaths beside the stored bests
// of the level, and which best was beaten, through the real HUD and stores.
#include <gtest/gtest.h>

#include <climits>

#include "level/zGameController.hpp"
#include "level/zPlayer.hpp"
#include "level/zUIGroupController.hpp"
#include "level/zWinResults.hpp"
#include "platform/texts.hpp"
#include "progress/zMapController.hpp"
#include "support/harness.hpp"
#include "support/hud.hpp"

namespace {

// Larger than any run can reach, so a first clear beats both bests through the ordinary "is it
// lower" comparison.
constexpr int kNone = INT_MAX;  // no best stored yet

// The stored bests are whole seconds while the run's time is a float. The panel drops the
// fraction: 75.4 becomes 75, shown as 01 : 15, and a stored 80 reads 01 : 20.
struct Case {
    const char* name;
    int bestTime, bestDeaths;  // stored before the win
    float second;
    int deaths;  // the run
    bool beatTime, beatDeaths;
    const char* time;
    const char* deathsLine;
    const char* record;
};

// A best is beaten only by a strictly lower value. In "time only", 2 deaths against a stored 2
// leave the deaths record alone, while 75.4 s against 80 takes the time record.
const Case kCases[] = {
    {"first clear", kNone, kNone, 75.4f, 2, true, true, "用时 01 : 15", "死亡 2 次", "首次通关！"},
    {"both beaten", 80, 3, 75.4f, 2, true, true, "用时 01 : 15　最佳 01 : 20",
     "死亡 2 次　最少 3 次", "新纪录：最佳时间与最少死亡！"},
    {"time only", 80, 2, 75.4f, 2, true, false, "用时 01 : 15　最佳 01 : 20",
     "死亡 2 次　最少 2 次", "新的最佳时间！"},
    // 75.4 s is not below a stored 75: the stores keep whole seconds.
    {"deaths only", 75, 3, 75.4f, 1, false, true, "用时 01 : 15　最佳 01 : 15",
     "死亡 1 次　最少 3 次", "新的最少死亡！"},
    {"none", 60, 0, 75.4f, 2, false, false, "用时 01 : 15　最佳 01 : 00", "死亡 2 次　最少 0 次",
     "没有刷新纪录"},
};

// The harness must stay declared before the card, since members are built in that order and the
// card takes the harness's engine. The card is also built before any scene is loaded, so its paths
// can only be looked up when a test asks for them.
struct LevelRun {
    vltest::Harness h;
    // The stores come with the home screen and live on through the switch to the level, which the
    // last check confirms. A failed ASSERT here leaves only this helper, not the test that called
    // it.
    void start() {
        ASSERT_TRUE(h.load("HomeScreen")) << h.engine.scenes.lastError();  // the stores
        h.run(2);
        ASSERT_TRUE(h.load("0_0")) << h.engine.scenes.lastError();
        h.run(2);
        ASSERT_NE(zMapController::instance.get(), nullptr);
    }
    void win(float second, int deaths) {
        // No frame runs between setting these values and the win, so the level's own clock cannot
        // add to the time under test.
        zUIGroupController::instance->second = second;
        zPlayer::instance->deathCount = deaths;
        zGameController::instance->f_Win();
    }
    vltest::HudParts card{h.engine, vltest::hudPanel("panel_Win") + "/Card"};
    std::string line(const char* name) { return card.text(std::string("Results/") + name); }
    zWinResults& results() { return *card("Results").getComponent<zWinResults>(); }
};

TEST(WinResults, TheRunBesideTheStoredBestsAndWhichWasBeaten) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Each case needs its own harness, because a win rewrites the stored bests that the next
        // case would be compared with.
        LevelRun r;
        r.start();
        // Written after the level has started and right before the win, so nothing the stores set
        // up on loading can replace them. No level was picked, and the run counts for circle 0,
        // level 0.
        r.h.engine.prefs.setInt("C0_BestTime_0", c.bestTime);
        r.h.engine.prefs.setInt("C0_Deaths_0", c.bestDeaths);
        r.win(c.second, c.deaths);
        EXPECT_EQ(r.line("Time"), c.time);
        EXPECT_EQ(r.line("Deaths"), c.deathsLine);
        EXPECT_EQ(r.line("Record"), c.record);
        EXPECT_EQ(r.results().beatTime, c.beatTime);
        EXPECT_EQ(r.results().beatDeaths, c.beatDeaths);
        // What the panel said was beaten is what the stores now keep.
        EXPECT_EQ(r.h.engine.prefs.getInt("C0_BestTime_0") != c.bestTime, c.beatTime);
        EXPECT_EQ(r.h.engine.prefs.getInt("C0_Deaths_0") != c.bestDeaths, c.beatDeaths);
    }
}

TEST(WinResults, ALevelStartedOnItsOwnShowsTheRunAloneAndEnglishWhenChosen) {
    vltest::Harness h;
    h.engine.settings.set(vl::setting::kLanguage, std::string("en"));
    // Loading the level without the home screen leaves out the stores, so there are no bests to
    // print beside the run and no record line.
    ASSERT_TRUE(h.load("0_0"));
    h.run(2);
    zUIGroupController::instance->second = 42.0f;
    zPlayer::instance->deathCount = 1;
    zGameController::instance->f_Win();
    const vltest::HudParts card(h.engine, vltest::hudPanel("panel_Win") + "/Card");
    EXPECT_EQ(card.text("Results/Time"), "Time 00 : 42");
    EXPECT_EQ(card.text("Results/Deaths"), "Deaths 1");
    EXPECT_EQ(card.text("Results/Record"), "");
    const vl::Texts& texts = *h.engine.subsystem<vl::Texts>();
    EXPECT_EQ(texts.display(*card("Title").getComponent<vl::Text>()), "Level cleared!");
}

}  // namespace
