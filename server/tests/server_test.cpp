// The leaderboard server, run as its own program on loopback, against a
// real SQLite file and a real PostgreSQL cluster the tests start: best-of
// semantics, ranks with ties and the around-me window, authentication,
// validation, rate limits, several servers on one database, and a server
// killed mid-write.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <pqxx/pqxx>
#include <sstream>
#include <thread>

#include "auth.hpp"
#include "harness.hpp"

namespace {

using vlbtest::Client;
using vlbtest::json;
using vlbtest::ServerProcess;

enum class Backend { Sqlite, Postgres };

// Runs the same test bodies against both storage backends. SQLite tests get a file in their own
// temp directory; PostgreSQL tests share one cluster but get a database of their own, so no test
// sees another's accounts or scores.
class Server : public ::testing::TestWithParam<Backend> {
protected:
    // Deleting the cluster stops it and removes its files. If no PostgreSQL test ran, pg_ is null
    // and the delete does nothing.
    static void TearDownTestSuite() {
        delete pg_;
        pg_ = nullptr;
    }

    void SetUp() override {
        dir_ = vlbtest::tempDir("server");
        if (GetParam() == Backend::Postgres) {
            if (!pg_)
                pg_ = new vlbtest::Postgres();  // one cluster for the suite, made when first needed
            // A skip in SetUp keeps the test body from running, but TearDown still runs and
            // removes dir_.
            if (!pg_->available()) GTEST_SKIP() << "PostgreSQL tests skipped: " << pg_->why();
            static int n = 0;
            // The pid and a counter that lives across tests give names such as t4242_1 and
            // t4242_2, so CREATE DATABASE does not meet an existing name.
            db_ = "t" + std::to_string(getpid()) + "_" + std::to_string(++n);
            pqxx::connection c(pg_->conninfo());
            // PostgreSQL refuses CREATE DATABASE inside a transaction block, so a plain
            // transaction object would not do.
            pqxx::nontransaction w(c);
            w.exec("CREATE DATABASE " + db_);
        }
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    std::vector<std::string> storeArgs() const {
        if (GetParam() == Backend::Sqlite) return {"--db", dir_ + "/boards.sqlite"};
        std::string ci = pg_->conninfo();
        // 15 is the length of "dbname=postgres"; the cluster's default database is swapped for the
        // one SetUp created, while host, port and user stay.
        ci.replace(ci.find("dbname=postgres"), 15, "dbname=" + db_);
        return {"--postgres", ci, "--pg-connections", "4"};
    }
    // Calling this twice in one test gives two processes on the same storage, since storeArgs
    // depends just on the fixture. The tests for shared databases and for restart after a kill
    // rely on that.
    std::unique_ptr<ServerProcess> start(std::vector<std::string> extra = {}) {
        auto args = storeArgs();
        args.insert(args.end(), extra.begin(), extra.end());
        return std::make_unique<ServerProcess>(args);
    }
    static json report(const std::string& board, std::int64_t score) {
        return {{"board", board}, {"score", score}};
    }

    std::string dir_, db_;
    static vlbtest::Postgres* pg_;
};
vlbtest::Postgres* Server::pg_ = nullptr;

// Sends a fixed series of reports from one account and checks the answer to each, then reads the
// board to see that the stored state agrees with the answers.
TEST_P(Server, KeepsTheLowestScorePerAccountAndBoard) {
    auto s = start();
    Client c(s->port());
    const std::string t = c.registerAs("灵魂0001");
    // A step holds what is sent and what must come back. On c0_l1_bt the best goes 50000, 40000,
    // then stays: 45000 is worse, and an equal 40000 does not count as improved. The c0_l1_d board
    // starts afresh at 3, and 0 is a valid score there.
    struct Step {
        const char* board;
        std::int64_t score;
        std::int64_t best;
        bool improved;
    } steps[] = {{"c0_l1_bt", 50000, 50000, true},  {"c0_l1_bt", 40000, 40000, true},
                 {"c0_l1_bt", 45000, 40000, false}, {"c0_l1_bt", 40000, 40000, false},
                 {"c0_l1_d", 3, 3, true},           {"c0_l1_d", 0, 0, true}};
    for (const Step& st : steps) {
        SCOPED_TRACE(std::string(st.board) + " " + std::to_string(st.score));
        auto r = c.post("/v1/scores", report(st.board, st.score), t);
        ASSERT_EQ(r.status, 200) << r.body.dump();
        EXPECT_EQ(r.body["best"], st.best);
        EXPECT_EQ(r.body["improved"], st.improved);
        // The account is alone on the board, so its rank stays 1 whether or not the score
        // improved.
        EXPECT_EQ(r.body["rank"], 1);
    }
    auto b = c.get("/v1/boards/c0_l1_bt", t);
    ASSERT_EQ(b.status, 200);
    EXPECT_EQ(b.body["players"], 1);
    EXPECT_EQ(b.body["mine"]["score"], 40000);
    EXPECT_EQ(b.body["mine"]["name"], "灵魂0001");
}

// Six players with one tie. A player's index in scores is also its number in the name and its
// place in tokens, so tokens[3] is p3 with 30000.
TEST_P(Server, TiesShareARankAndAroundMeIsTheCallersWindow) {
    auto s = start();
    Client c(s->port());
    const std::int64_t scores[] = {10000, 20000, 20000, 30000, 40000, 50000};
    std::vector<std::string> tokens;
    for (std::size_t i = 0; i < std::size(scores); ++i) {
        tokens.push_back(c.registerAs("p" + std::to_string(i)));
        ASSERT_EQ(c.post("/v1/scores", report("c1_l3_bt", scores[i]), tokens.back()).status, 200);
    }
    auto top = c.get("/v1/boards/c1_l3_bt?top=10&around=1");
    ASSERT_EQ(top.status, 200);
    std::vector<std::int64_t> ranks;
    for (const auto& e : top.body["top"]) ranks.push_back(e["rank"]);
    // A rank is one more than the number of strictly better scores: both 20000s have one better
    // and share rank 2, and 30000 has three better, so it is 4 and rank 3 is not given out.
    EXPECT_EQ(ranks, (std::vector<std::int64_t>{1, 2, 2, 4, 5, 6}));
    EXPECT_EQ(top.body["top"][1]["name"], "p1");  // the earlier of a tie first
    // A board can be read without a token, but then there is no caller to fill "mine" or place a
    // window around.
    EXPECT_TRUE(top.body["mine"].is_null());

    // p3 is outside the top two, so this shows that "mine" and "around" do not depend on the
    // caller being in the top list.
    auto me = c.get("/v1/boards/c1_l3_bt?top=2&around=1", tokens[3]);
    ASSERT_EQ(me.status, 200);
    EXPECT_EQ(me.body["top"].size(), 2u);
    EXPECT_EQ(me.body["mine"]["rank"], 4);
    EXPECT_EQ(me.body["mine"]["me"], true);
    std::vector<std::string> names;
    for (const auto& e : me.body["around"]) names.push_back(e["name"]);
    // One neighbour on either side of p3. The window goes by position, so it holds p2 but not p1,
    // although they share rank 2.
    EXPECT_EQ(names, (std::vector<std::string>{"p2", "p3", "p4"}));
    EXPECT_EQ(me.body["around"][0]["rank"], 2);
    // The first and last have a one-sided window.
    auto first = c.get("/v1/boards/c1_l3_bt?around=2", tokens[0]);
    // The first player has nobody above, so the window is itself and two below. It is not widened
    // on the other side to make up five entries.
    EXPECT_EQ(first.body["around"].size(), 3u);
    auto last = c.get("/v1/boards/c1_l3_bt?around=2", tokens[5]);
    EXPECT_EQ(last.body["around"].size(), 3u);
    // For the last player the two neighbours come first, which puts the caller at index 2.
    EXPECT_EQ(last.body["around"][2]["me"], true);
}

// Keeps a plain model of the bests beside the server and, after every report, compares rank and
// player count for each player seen so far. A count that goes wrong when a best moves shows up at
// the report that caused it, not just at the end.
TEST_P(Server, RanksStayExactAsBestsMoveWithinAndAcrossBuckets) {
    auto s = start({"--reports-per-minute", "1000"});
    Client c(s->port());
    // Reports in order: (player, score). Scores share one-second buckets
    // and players improve from one bucket into another.
    const std::pair<int, std::int64_t> reports[] = {
        {0, 20999}, {1, 20000},  {2, 21000}, {3, 90000}, {4, 20500}, {3, 20500},   {2, 19999},
        {5, 1000},  {5, 999999}, {0, 20001}, {6, 20001}, {1, 20000}, {4, 86400000}};
    std::vector<std::string> tokens;
    std::map<int, std::int64_t> best;
    for (const auto& [p, score] : reports) {
        // Players are registered when their number first appears, filling up to index p, so a
        // player number can be used as an index into tokens.
        while (tokens.size() <= static_cast<std::size_t>(p))
            tokens.push_back(c.registerAs("r" + std::to_string(tokens.size())));
        ASSERT_EQ(
            c.post("/v1/scores", report("c1_l1_bt", score), tokens[static_cast<std::size_t>(p)])
                .status,
            200);
        // The same lowest-wins rule the server must follow. Player 5 sends 1000 and then 999999,
        // and the model stays at 1000.
        best[p] = best.count(p) ? std::min(best[p], score) : score;
        for (const auto& [q, mine] : best) {
            std::int64_t better = 0;
            // The comparison adds 0 or 1, and being strict it lets ties share a rank. After the
            // sixth report the bests are 20999, 20000, 21000, 20500 and 20500: players 3 and 4
            // have one better and rank 2, player 0 has three better and rank 4.
            for (const auto& [other, theirs] : best) better += theirs < mine;
            SCOPED_TRACE("after player " + std::to_string(p) + " sent " + std::to_string(score) +
                         ", player " + std::to_string(q));
            // top=0 and around=0 shrink the answer to the caller's own entry, which is why
            // "around" must hold exactly one element that is marked as me.
            auto b =
                c.get("/v1/boards/c1_l1_bt?top=0&around=0", tokens[static_cast<std::size_t>(q)]);
            ASSERT_EQ(b.status, 200);
            EXPECT_EQ(b.body["mine"]["rank"], 1 + better);
            EXPECT_EQ(b.body["players"], best.size());
            ASSERT_EQ(b.body["around"].size(), 1u);
            EXPECT_EQ(b.body["around"][0]["me"], true);
        }
    }
}

// Builds wrong tokens out of the parts of two real ones, and then checks that the real one still
// works.
TEST_P(Server, BadTokensAndForgedAccountsAreRefused) {
    auto s = start();
    Client c(s->port());
    const std::string a = c.registerAs("a");
    const std::string b = c.registerAs("b");
    // A token is an account id and a secret joined by a dot. Splitting it lets the cases below
    // break one part while keeping the other real.
    const std::string aId = a.substr(0, a.find('.')), aSecret = a.substr(a.find('.') + 1);
    const std::string bId = b.substr(0, b.find('.'));
    // The cases fail for different reasons: missing parts, a secret of the wrong length or
    // content, another account's id, and ids that are unknown, negative or not a number. They must
    // give the same 401, so the answer does not tell a wrong secret from an unknown account.
    const std::string bad[] = {"",                         // none
                               aId + ".",                  // no secret
                               aId + "." + aSecret + "0",  // longer secret
                               aId + "." + std::string(aSecret.size(), 'f'),
                               bId + "." + aSecret,  // a's secret under b's id
                               "999999." + aSecret,  // no such account
                               "-1." + aSecret,
                               "x." + aSecret,
                               aSecret};
    for (const auto& t : bad) {
        SCOPED_TRACE(t);
        EXPECT_EQ(c.post("/v1/scores", report("c0_l1_d", 1), t).status, 401);
        // std::string() selects the raw-body overload of post and sends an empty body; a JSON
        // value would be dumped to text first.
        EXPECT_EQ(c.post("/v1/signin", std::string(), t).status, 401);
    }
    // Reading a board needs no token, yet a wrong one is refused and not treated as an anonymous
    // read.
    EXPECT_EQ(c.get("/v1/boards/c0_l1_d", bId + "." + aSecret).status, 401);
    // Signing in with a name in the body changes the account's name, and the answer carries the
    // new one.
    auto ok = c.post("/v1/signin", json{{"name", "灵魂4321"}}, a);
    ASSERT_EQ(ok.status, 200);
    EXPECT_EQ(ok.body["name"], "灵魂4321");
    EXPECT_EQ(c.post("/v1/scores", report("c0_l1_d", 1), a).status, 200);
}

// The statuses separate the kinds of refusal: 400 for a body of the wrong shape, 404 for an
// unknown board, 422 for a well-formed score out of range, and 413 for a body that is too large.
// The time cases sit just outside the range: 999 and 86400001 are refused here, while the bucket
// test has 1000 and 86400000 accepted.
TEST_P(Server, MalformedImplausibleAndOversizedRequestsAreRefused) {
    auto s = start();
    Client c(s->port());
    const std::string t = c.registerAs("v");
    struct Case {
        const char* what;
        std::string body;
        int status;
    } cases[] = {
        {"unknown board", report("c9_l1_bt", 50000).dump(), 404},
        {"negative deaths", report("c0_l1_d", -1).dump(), 422},
        {"negative time", report("c0_l1_bt", -1000).dump(), 422},
        {"time below the physical minimum", report("c0_l1_bt", 999).dump(), 422},
        {"time beyond a day", report("c0_l1_bt", 86400001).dump(), 422},
        {"score as a string", R"({"board":"c0_l1_bt","score":"50000"})", 400},
        {"fractional score", R"({"board":"c0_l1_bt","score":500.5})", 400},
        {"no board", R"({"score":50000})", 400},
        {"not JSON", "{board:", 400},
        {"a JSON array", "[1,2]", 400},
        {"oversized",
         R"({"board":"c0_l1_bt","score":50000,"pad":")" + std::string(8000, 'x') + "\"}", 413},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        auto r = c.post("/v1/scores", k.body, t);
        EXPECT_EQ(r.status, k.status);
        // A refusal must be a JSON object with an "error" entry. A body that was not JSON would
        // come back as a discarded value and fail here.
        EXPECT_TRUE(r.body.is_object() && r.body.contains("error")) << r.body.dump();
    }
    for (const auto& name :
         {json(""), json(std::string(25, 'n')), json("a\nb"), json(12), json("\xff\xfe")}) {
        // By default dump throws on invalid UTF-8; the error handler keeps building the trace text
        // from ending the test.
        SCOPED_TRACE(name.dump(-1, ' ', false, json::error_handler_t::replace));
        EXPECT_EQ(c.post("/v1/register",
                         json{{"name", name}}.dump(-1, ' ', false, json::error_handler_t::ignore))
                      .status,
                  400);
    }
    EXPECT_EQ(c.get("/v1/boards/nope").status, 404);
    // Reads the boards the cases aimed at. A value that was refused but stored anyway would show
    // up as a player.
    EXPECT_EQ(c.get("/v1/boards/c0_l1_d", t).body["players"], 0);  // nothing refused was kept
    EXPECT_EQ(c.get("/v1/boards/c0_l1_bt", t).body["players"], 0);
}

// Uses limits of 3 so that the fourth request is the first refused one, for reports and for
// registrations.
TEST_P(Server, ReportsAreRateLimitedPerAccount) {
    auto s = start({"--reports-per-minute", "3", "--registrations-per-minute", "3"});
    Client c(s->port());
    const std::string a = c.registerAs("a");
    const std::string b = c.registerAs("b");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(c.post("/v1/scores", report("c0_l2_d", 5 - i), a).status, 200);
    // The three accepted reports were 5, 4 and 3. This 1 would be a new best, so the board still
    // showing 3 below proves that a limited report is not stored.
    auto limited = c.post("/v1/scores", report("c0_l2_d", 1), a);
    EXPECT_EQ(limited.status, 429);
    EXPECT_EQ(c.post("/v1/scores", report("c0_l2_d", 1), b).status,
              200);  // others are not held back
    EXPECT_EQ(c.get("/v1/boards/c0_l2_d", a).body["mine"]["score"], 3);
    // a and b used two of the three registrations, c takes the last, and d is refused.
    c.registerAs("c");
    EXPECT_EQ(c.post("/v1/register", json{{"name", "d"}}).status, 429);
}

// Two server processes on one database, with accounts registered through either. An account or
// score that a server knew just from its own memory would be missing when asked for through the
// other.
TEST_P(Server, ServersSharingOneDatabaseSeeEachOthersScores) {
    if (GetParam() == Backend::Sqlite) GTEST_SKIP() << "one SQLite file belongs to one server";
    auto s1 = start();
    auto s2 = start();
    Client c1(s1->port()), c2(s2->port());
    const std::string a = c1.registerAs("a");
    const std::string b = c2.registerAs("b");
    ASSERT_EQ(c1.post("/v1/scores", report("c0_l4_bt", 70000), a).status, 200);
    ASSERT_EQ(c2.post("/v1/scores", report("c0_l4_bt", 60000), b).status, 200);
    // a signs in through the other server; the bests are one board.
    EXPECT_EQ(c2.post("/v1/signin", std::string(), a).status, 200);
    auto r = c2.post("/v1/scores", report("c0_l4_bt", 65000), a);
    // 65000 replaces a's 70000 but is still behind the 60000 that b sent, hence rank 2.
    EXPECT_EQ(r.body["rank"], 2);
    auto board = c1.get("/v1/boards/c0_l4_bt", a);
    EXPECT_EQ(board.body["players"], 2);
    EXPECT_EQ(board.body["top"][0]["name"], "b");
    EXPECT_EQ(board.body["mine"]["score"], 65000);
    // Concurrent reports through both keep the lowest.
    std::thread t1([&] {
        Client c(s1->port());
        // This thread counts down from 40 to 2 in even numbers and the other from 41 to 3 in odd
        // ones, so their reports for the same account interleave. A read followed by a separate
        // write could let a higher score overwrite a lower one.
        for (int i = 0; i < 20; ++i) c.post("/v1/scores", report("c0_l4_d", 40 - 2 * i), a);
    });
    std::thread t2([&] {
        Client c(s2->port());
        for (int i = 0; i < 20; ++i) c.post("/v1/scores", report("c0_l4_d", 41 - 2 * i), a);
    });
    t1.join();
    t2.join();
    // The lowest value sent by either thread is 40 - 2 * 19 = 2.
    EXPECT_EQ(c2.get("/v1/boards/c0_l4_d", a).body["mine"]["score"], 2);
}

// Four writers send ever better scores until the server is killed, then a new server on the same
// storage must know at least the last score each writer had confirmed.
TEST_P(Server, AKilledServerLosesNoAcknowledgedScore) {
    auto s = start({"--reports-per-minute", "100000"});
    const int port = s->port();
    std::vector<std::string> tokens;
    {
        Client c(port);
        for (int i = 0; i < 4; ++i) tokens.push_back(c.registerAs("k" + std::to_string(i)));
    }
    // -1 means nothing confirmed yet. A writer touches just its own element and the main thread
    // reads them after the joins, so no lock is needed.
    std::vector<std::int64_t> acked(tokens.size(), -1);
    std::atomic<bool> go{true};
    std::vector<std::thread> writers;
    for (std::size_t w = 0; w < tokens.size(); ++w)
        writers.emplace_back([&, w] {
            Client c(port);
            // Each score is 7 lower than the last, so every report is a new best and makes the
            // server write.
            for (std::int64_t score = 1000000; go && score > 1000; score -= 7) {
                auto r = c.post("/v1/scores", report("c1_l9_bt", score), tokens[w]);
                // Once the server is gone, post returns status 0 and the writer ends. The score is
                // recorded after this check, so acked holds confirmed scores only.
                if (r.status != 200) break;
                acked[w] = score;
            }
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    // SIGKILL gives the server no chance to flush or close anything. kill also waits for the
    // process to end, so the restart below does not overlap with it.
    s->kill(SIGKILL);
    go = false;
    for (auto& t : writers) t.join();
    // The same storage arguments lead to the same database, but the port may be another, so a new
    // client is made.
    auto again = start();
    Client c(again->port());
    for (std::size_t w = 0; w < tokens.size(); ++w) {
        SCOPED_TRACE(w);
        ASSERT_GT(acked[w], 0) << "no report was acknowledged before the kill";
        auto b = c.get("/v1/boards/c1_l9_bt", tokens[w]);
        ASSERT_EQ(b.status, 200);
        // Lower is allowed as well: a report may have been stored when the kill came before its
        // answer could be sent.
        EXPECT_LE(b.body["mine"]["score"].get<std::int64_t>(), acked[w]);
    }
}

TEST_P(Server, TokensAreStoredOnlyAsHashes) {
    if (GetParam() == Backend::Postgres) GTEST_SKIP() << "checked on the SQLite file";
    std::string token;
    {
        // The scope ends the server before the file is opened below; the destructor waits for the
        // process to exit.
        auto s = start();
        Client c(s->port());
        token = c.registerAs("h");
    }
    const std::string secret = token.substr(token.find('.') + 1);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir_ + "/boards.sqlite").c_str(), &db), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT token_hash FROM accounts", -1, &st, nullptr);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    // The account registered above is the only one, so the first row is its row. The hash covers
    // the part after the dot, not the whole token.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))),
              vlb::sha256Hex(secret));
    sqlite3_finalize(st);
    sqlite3_close(db);
    // SQLite may keep recent pages in the write-ahead log and not yet in the main file, so both
    // are searched. A log that no longer exists reads as empty.
    for (const char* f : {"/boards.sqlite", "/boards.sqlite-wal"}) {
        std::ifstream in(dir_ + f, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        EXPECT_EQ(ss.str().find(secret), std::string::npos) << f;
    }
}

// The generator names the runs after the backend, such as
// Backends/Server.ReportsAreRateLimitedPerAccount/Sqlite, so one backend can be picked with a
// filter.
INSTANTIATE_TEST_SUITE_P(Backends, Server, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) {
                             return info.param == Backend::Sqlite ? "Sqlite" : "Postgres";
                         });

// The ServerProcess constructor returns once the listening line is read, so the signal arrives
// just after it was printed. A server not yet ready for signals at that moment might miss it; as
// this depends on timing, it is tried 30 times.
TEST(ServerProgram, StopsOnSigtermEvenRightAfterItSaysItIsListening) {
    const std::string dir = vlbtest::tempDir("stop");
    for (int i = 0; i < 30; ++i) {
        SCOPED_TRACE(i);
        ServerProcess s({"--db", dir + "/boards.sqlite"});
        // stop returns false when it had to fall back on SIGKILL, so true means the server ended
        // within the ten seconds after SIGTERM.
        ASSERT_TRUE(s.stop(10.0)) << "still running 10 s after SIGTERM";
    }
    std::filesystem::remove_all(dir);
}

// Checks the helpers directly, without a server. The digest is the well-known SHA-256 value for
// "abc"; the comparison is tried with equal text, a difference in the last character, and a
// shorter string that is a prefix of the longer one.
TEST(ServerAuth, DigestsAndComparison) {
    EXPECT_EQ(vlb::sha256Hex("abc"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_TRUE(vlb::equalConstantTime("abcd", "abcd"));
    EXPECT_FALSE(vlb::equalConstantTime("abcd", "abce"));
    EXPECT_FALSE(vlb::equalConstantTime("abcd", "abc"));
    // Two calls must differ, so a fixed or reseeded generator would fail here.
    EXPECT_NE(vlb::randomSecret(), vlb::randomSecret());
    EXPECT_EQ(vlb::randomSecret().size(), 64u);
}

}  // namespace
