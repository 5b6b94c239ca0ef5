// The embedded leaderboard service: the local boards in SQLite (every
// report, the best per board, the history of bests, unranked runs marked),
// a damaged file, and achievements derived from the boards.
#include "platform/leaderboard.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/harness.hpp"
#include "support/small_boards.hpp"

namespace {

namespace fs = std::filesystem;

// Exercises the score boards at two levels: vl::LocalBoards directly on a file in a temporary
// folder, and the embedded service inside a running harness. A lower score is the better one. The
// fixture's report() hands a score to the service and gathers the callbacks' results in answers;
// the boards change at once, while the callbacks wait for a frame.
TEST(LocalBoards, KeepEveryReportTheLowestBestAndTheHistoryOfBests) {
    const std::string file = vltest::tempDir("local-boards") + "/lb.sqlite";
    {
        // The inner block destroys this object before the file is opened again, so the second one
        // cannot lean on its memory.
        vl::LocalBoards b(file);
        ASSERT_TRUE(b.ok());
        struct Step {
            std::int64_t score;
            bool ranked, better;
        } steps[] = {{50000, true, true},  {52000, true, false}, {50000, true, false},
                     {41000, false, true}, {45000, true, false}, {40000, true, true}};
        // Each score is held against the lowest so far: the second 50000 only ties and is no new
        // best, the unranked 41000 does take the lead, so the ranked 45000 after it is not better,
        // and 40000 is.
        for (const Step& s : steps)
            EXPECT_EQ(b.record("c0_l1_bt", s.score, s.ranked), s.better) << s.score;
        EXPECT_TRUE(b.record("c0_l1_d", 2, true));
        EXPECT_EQ(b.reportCount("c0_l1_bt"), 6);
        // Without a board name the count spans the boards: six reports plus the one for c0_l1_d.
        EXPECT_EQ(b.reportCount(), 7);
    }
    vl::LocalBoards again(file);  // kept on disk
    const auto best = again.best("c0_l1_bt");
    ASSERT_TRUE(best);
    EXPECT_EQ(best->score, 40000);
    EXPECT_TRUE(best->ranked);
    EXPECT_EQ(best->at.size(), 20u);  // 2026-01-01T00:00:00Z
    const auto hist = again.history("c0_l1_bt");
    ASSERT_EQ(hist.size(), 3u);
    EXPECT_EQ(hist[0].score, 50000);
    EXPECT_EQ(hist[1].score, 41000);
    EXPECT_FALSE(hist[1].ranked);  // a test-mode run, kept and marked
    EXPECT_EQ(hist[2].score, 40000);
    EXPECT_FALSE(again.best("c0_l2_bt"));
}

TEST(LocalBoards, ADamagedFileIsMovedAsideAndTheBoardsStartFresh) {
    const std::string dir = vltest::tempDir("local-boards-bad");
    const std::string file = dir + "/lb.sqlite";
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // the boards open the file. A run of x lacks the header a SQLite database starts with.
    std::ofstream(file) << std::string(4096, 'x');
    vl::Log log;
    vl::LocalBoards b(file, &log);
    ASSERT_TRUE(b.ok());
    EXPECT_TRUE(fs::exists(file + ".bad-1"));
    EXPECT_EQ(log.errorCount(), 1u);
    EXPECT_TRUE(b.record("c0_l1_d", 1, true));
    EXPECT_EQ(b.best("c0_l1_d")->score, 1);
}

class EmbeddedService : public vltest::SmallBoardsTest {
protected:
    EmbeddedService() : SmallBoardsTest("embedded") {}
    void report(const std::string& board, std::int64_t score) {
        lb().service().reportScore(board, score, lb().runRanked(),
                                   [this](bool ok) { answers.push_back(ok); });
    }
    std::vector<bool> answers;
};

TEST_F(EmbeddedService, IsAlwaysSignedInAndKeepsReportsInTheDataDirectory) {
    EXPECT_EQ(lb().service().name(), "embedded");
    EXPECT_TRUE(lb().service().isAuthenticated());
    report("a_bt", 47000);
    report("a_bt", 52000);
    EXPECT_TRUE(answers.empty());  // on the next frame, in order
    h.run(1);
    // 52000 does not beat 47000 and still answers true, so the flag does not tell whether a report
    // was a new best.
    EXPECT_EQ(answers, (std::vector<bool>{true, true}));
    EXPECT_TRUE(fs::exists(*h.engine.config().dataDir / "leaderboards.sqlite"));
    EXPECT_EQ(lb().service().local()->best("a_bt")->score, 47000);
    // An answer still pending when the scene changes is dropped.
    report("a_bt", 46000);
    ASSERT_TRUE(h.loadText(R"({ "entities": [] })"));
    h.run(1);
    EXPECT_EQ(answers.size(), 2u);
    EXPECT_EQ(lb().service().local()->best("a_bt")->score, 46000);  // the report itself was kept
}

TEST_F(EmbeddedService, AchievementsFollowTheLocalBests) {
    EXPECT_EQ(lb().achievementStates(), (std::vector<bool>{false, false, false}));
    report("a_bt", 31000);
    report("a_d", 1);
    // Having a score on a_bt and a_d is not enough. No frame runs in this test, so the states must
    // follow the boards directly, without waiting for the callbacks.
    EXPECT_EQ(lb().achievementStates(), (std::vector<bool>{false, false, false}));
    report("b_bt", 90000);
    report("a_bt", 30000);
    report("a_d", 0);
    EXPECT_EQ(lb().achievementStates(), (std::vector<bool>{true, true, true}));
}

}  // namespace
