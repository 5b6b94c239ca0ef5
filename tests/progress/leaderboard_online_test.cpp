// The online leaderboard client against the real leaderboard server, run
// on loopback in a temp dir: sign-in registers and keeps the token private,
// reports reach the server, unranked runs stay local, answers arrive in
// order on the game thread and are dropped on a scene change, a dead or
// silent server stalls no frame; and circle 0 played through the menus
// leaves the server holding exactly the bests the game stored.
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "app/input_script.hpp"
#include "app/session.hpp"
#include "platform/leaderboard.hpp"
#include "platform/ui.hpp"
#include "progress/LeaderBoardController.hpp"
#include "progress/leaderboard_screens.hpp"
#include "progress/zLeaderboardScreen.hpp"
#include "support/harness.hpp"
#include "support/leaderboard_server.hpp"
#include "support/menu_run.hpp"

namespace {

namespace fs = std::filesystem;
using vl::json;

using vltest::LeaderboardServer;

// Headless clients are expected to answer within one or two frames, and the tests below count
// frames on that. The two tests that pass headless = false use a real clock instead: one times
// every frame, the other polls until an answer comes.
vl::EngineConfig onlineConfig(const std::string& dataDir, const std::string& url,
                              bool headless = true) {
    vl::EngineConfig cfg;
    cfg.dataDir = dataDir;
    cfg.headless = headless;
    cfg.settings["ads"] = "off";
    cfg.settings["leaderboard"] = url;
    return cfg;
}

// Parsing with exceptions turned off gives a discarded value for a missing or malformed file
// instead of throwing here. Such a value is not an object, so a test that wants a readable failure
// checks is_object() before it reads a member.
json readJson(const fs::path& p) {
    std::ifstream in(p);
    return json::parse(in, nullptr, false);
}

// Every test gets its own temp dir and its own server process state, so boards start empty and
// player counts are exact. The server sits in a unique_ptr so that a test can take it down halfway
// with reset().
class OnlineClient : public ::testing::Test {
protected:
    void SetUp() override {
        dir = vltest::tempDir("online");
        server = std::make_unique<LeaderboardServer>(dir);
        // A fatal failure in SetUp keeps gtest from running the test body, so the bodies may use
        // server without checking it.
        ASSERT_GT(server->port(), 0) << "the leaderboard server did not start";
    }
    std::string dir;
    std::unique_ptr<LeaderboardServer> server;
};

TEST_F(OnlineClient, SignInRegistersOnceAndKeepsTheTokenInAPrivateFile) {
    std::string token;
    {
        // This harness lives in an inner block so that the first client is gone before a second
        // one opens the same data dir, as with two runs of the program.
        vltest::Harness h(onlineConfig(dir + "/data", server->url()));
        h.engine.setSetting("leaderboard_name", "灵魂0042");
        ASSERT_TRUE(h.loadText(R"({ "entities": [] })"));
        auto& svc = h.engine.subsystem<vl::Leaderboards>()->service();
        EXPECT_EQ(svc.name(), "online");
        EXPECT_FALSE(svc.isAuthenticated());
        std::vector<bool> answers;
        svc.authenticate([&](bool ok) { answers.push_back(ok); });
        h.run(1);
        // Comparing the whole list, not just its last entry, also catches a callback that is
        // called twice.
        ASSERT_EQ(answers, std::vector<bool>{true});
        EXPECT_TRUE(svc.isAuthenticated());
        const fs::path file = dir + "/data/leaderboard_account.json";
        struct stat st {};
        ASSERT_EQ(stat(file.c_str(), &st), 0);
        // The mask strips the file type bits that st_mode carries as well; 0600 leaves reading and
        // writing to the owner alone.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        const json acct = readJson(file);
        token = acct.value("token", "");
        ASSERT_FALSE(token.empty());
        EXPECT_EQ(acct["name"], "灵魂0042");
        // Only the part after the first dot is searched for: for a token "7.xyz" that is "xyz". If
        // there were no dot, find() gives npos, npos + 1 wraps to 0 and the whole token is
        // searched for.
        for (const auto& l : h.engine.log.lines())
            EXPECT_EQ(l.text.find(token.substr(token.find('.') + 1)), std::string::npos) << l.text;
    }
    // The next run is signed in from the file; a new name is sent with the next sign-in.
    vltest::Harness h(onlineConfig(dir + "/data", server->url()));
    h.engine.setSetting("leaderboard_name", "灵魂7777");
    ASSERT_TRUE(h.loadText(R"({ "entities": [] })"));
    auto& svc = h.engine.subsystem<vl::Leaderboards>()->service();
    // True before authenticate is called in this run, so the state can only come from the file the
    // first client wrote.
    EXPECT_TRUE(svc.isAuthenticated());
    svc.authenticate(nullptr);
    h.run(1);
    EXPECT_EQ(readJson(dir + "/data/leaderboard_account.json")["token"],
              token);  // not registered again
    svc.reportScore("c0_l1_d", 4, true, nullptr);
    h.run(1);
    // The test reads the board with the token from the first run. Finding the new name under
    // "mine" shows that the report and the rename both landed on the old account.
    const json board = server->get("/v1/boards/c0_l1_d", token);
    EXPECT_EQ(board["players"], 1);
    EXPECT_EQ(board["mine"]["name"], "灵魂7777");
    // An account file of another server is not used there.
    vltest::Harness other(onlineConfig(dir + "/data", "http://127.0.0.1:1"));
    ASSERT_TRUE(other.loadText(R"({ "entities": [] })"));
    // The data dir is the same, so the account file is there to be read; only the address differs,
    // and that alone must leave the client signed out.
    EXPECT_FALSE(other.engine.subsystem<vl::Leaderboards>()->service().isAuthenticated());
}

// The scene changes before the sign-in answers (the player taps on at
// once): the account the server made is kept, its caller no longer hears.
TEST_F(OnlineClient, ASignInAnsweredAfterASceneChangeKeepsTheAccount) {
    vltest::Harness h(onlineConfig(dir + "/data", server->url()));
    ASSERT_TRUE(h.loadText(R"({ "entities": [] })"));
    auto& svc = h.engine.subsystem<vl::Leaderboards>()->service();
    int heard = 0;
    svc.authenticate([&](bool) { ++heard; });
    // No frame runs between the request and this load, so the answer cannot have been delivered
    // while the old scene was still there.
    ASSERT_TRUE(h.loadText(R"({ "entities": [] })"));
    h.run(2);
    EXPECT_EQ(heard, 0);
    // Storing the account must not depend on the caller's callback, which was dropped with its
    // scene.
    ASSERT_TRUE(svc.isAuthenticated());
    const std::string token = readJson(dir + "/data/leaderboard_account.json").value("token", "");
    ASSERT_FALSE(token.empty());
    svc.authenticate(nullptr);  // signs in with it, registers nothing new
    // Scores on the _bt boards are thousandths of a second, so 47000 is a run of 47 seconds.
    svc.reportScore("c0_l1_bt", 47000, true, nullptr);
    h.run(1);
    EXPECT_EQ(readJson(dir + "/data/leaderboard_account.json")["token"], token);
    EXPECT_EQ(server->get("/v1/boards/c0_l1_bt", token)["players"], 1);
    EXPECT_EQ(server->get("/v1/boards/c0_l1_bt", token)["mine"]["score"], 47000);
}

TEST_F(OnlineClient, ReportsAnswerInOrderUnrankedRunsStayLocalAndSceneChangesDropAnswers) {
    vltest::Harness h(onlineConfig(dir + "/data", server->url()));
    ASSERT_TRUE(h.loadText(R"({ "entities": [] })"));
    auto& lb = *h.engine.subsystem<vl::Leaderboards>();
    auto& svc = lb.service();
    svc.authenticate(nullptr);
    h.run(1);
    ASSERT_TRUE(svc.isAuthenticated());
    const std::string token = readJson(dir + "/data/leaderboard_account.json")["token"];

    std::vector<std::string> answers;
    // Makes a callback that records its label with "+" for success or "-" for failure. The label
    // is captured by value because the parameter is gone when the answer arrives; the answers list
    // outlives the calls and is captured by reference.
    auto note = [&](const std::string& what) {
        return [&answers, what](bool ok) { answers.push_back(what + (ok ? "+" : "-")); };
    };
    // All three reports go out before a frame runs. The refused one in the middle must neither
    // block nor overtake its neighbours, and as lower times are better the board ends at 59000,
    // not 61000.
    svc.reportScore("c0_l2_bt", 61000, true, note("a"));
    svc.reportScore("c9_l1_bt", 50000, true, note("unknown board"));
    svc.reportScore("c0_l2_bt", 59000, true, note("b"));
    h.run(1);
    EXPECT_EQ(answers, (std::vector<std::string>{"a+", "unknown board-", "b+"}));
    EXPECT_EQ(server->get("/v1/boards/c0_l2_bt", token)["mine"]["score"], 59000);

    // The mark belongs to the run, and the caller passes it on: runRanked() is now false and
    // travels with the report as its third argument.
    lb.markRunUnranked("test mode");
    // 30000 would beat the 59000 on the server, so if it were sent the check on the server's score
    // would show it.
    svc.reportScore("c0_l2_bt", 30000, lb.runRanked(), note("unranked"));
    h.run(1);
    // An unranked report still answers with success, since it was stored on the device.
    EXPECT_EQ(answers.back(), "unranked+");
    EXPECT_TRUE(h.logged("Leaderboards: c0_l2_bt not sent to the server: the run used test mode"));
    EXPECT_EQ(server->get("/v1/boards/c0_l2_bt", token)["mine"]["score"], 59000);
    // The local best takes unranked runs too and keeps the flag, so a screen can tell them apart.
    EXPECT_EQ(svc.local()->best("c0_l2_bt")->score, 30000);
    EXPECT_FALSE(svc.local()->best("c0_l2_bt")->ranked);

    // A scene change: the report still reaches the server, its answer is dropped.
    ASSERT_TRUE(h.loadText(R"({ "entities": [] })"));
    // Loading a scene starts a new run, which clears the unranked mark; without that the next
    // report would stay local as well.
    EXPECT_TRUE(lb.runRanked());
    svc.reportScore("c0_l2_bt", 58000, true, note("dropped"));
    ASSERT_TRUE(h.loadText(R"({ "entities": [] })"));
    h.run(2);
    // A delivered answer would have been appended last, so looking at the last entry is enough.
    // The 58000 on the server then proves that the report itself was not dropped.
    EXPECT_NE(answers.back(), "dropped+");
    EXPECT_EQ(server->get("/v1/boards/c0_l2_bt", token)["mine"]["score"], 58000);
}

TEST_F(OnlineClient, TheScreenShowsWorldRanksOnlineAndSaysWhyWhenSignedOutOrOffline) {
    vltest::Harness h(onlineConfig(dir + "/data", server->url()));
    ASSERT_TRUE(h.loadText(
        R"({ "entities": [ { "name": "Stores", "components": [ { "type": "LeaderBoardController" } ] } ]})"));
    h.run(1);
    auto* client = LeaderBoardController::instance.get();
    ASSERT_TRUE(client);
    client->OpenLeaderboards();  // signed out: signs in, no screen
    h.run(1);
    EXPECT_FALSE((openLeaderboardScreenRoot(h.engine) != nullptr));
    EXPECT_TRUE(h.logged("Login thanh cong nha cu"));
    // Circle and level count from 0 and the time is in whole seconds, while board names count
    // levels from 1: (0, 0, 47) becomes 47000 on c0_l1_bt.
    client->ReportScore_BestTime(0, 0, 47);
    h.run(1);
    client->OpenLeaderboards();
    h.run(1);
    ASSERT_TRUE((openLeaderboardScreenRoot(h.engine) != nullptr));
    // Looks the component up on each use, so no step below relies on a pointer taken before a row
    // or tab rebuilt something.
    auto screen = [&] {
        return openLeaderboardScreenRoot(h.engine)->getComponent<zLeaderboardScreen>();
    };
    h.run(2);  // the rows' world ranks arrive
    vl::Entity* rank = h.find("LeaderboardScreen/Card/Body/row_c0_l1_bt/Rank");
    ASSERT_TRUE(rank);
    EXPECT_EQ(rank->getComponent<vl::Text>()->text, "#1");
    screen()->f_Row(0);  // 0-1, best time
    h.run(2);
    // Returns a marker for an absent entity or one without text, so a missing row fails as a text
    // mismatch and not as a null dereference.
    auto text = [&](const std::string& p) {
        vl::Entity* e = h.find("LeaderboardScreen/Card/Body/" + p);
        return e && e->getComponent<vl::Text>() ? e->getComponent<vl::Text>()->text : "<missing>";
    };
    EXPECT_EQ(text("top0/Rank"), "#1");
    EXPECT_EQ(text("top0/Score"), "47 秒");
    // The player's own line carries a "you" suffix, so the name is searched for it and not
    // compared whole.
    EXPECT_NE(text("near0/Name").find("（你）"), std::string::npos);
    // The server gone: the board says why.
    server.reset();
    screen()->f_Tab(1);  // asks the server for every deaths board
    h.run(2);
    EXPECT_EQ(text("Status"), "无法连接排行榜服务器：只显示本机记录");
    // A dash stands in for the rank when none could be fetched; the row itself stays.
    EXPECT_EQ(text("row_c0_l1_d/Rank"), "—");
    // The deaths tab is showing now, so row 0 opens c0_l1_d; a single board must give the same
    // reason as the list.
    screen()->f_Row(0);
    h.run(2);
    EXPECT_EQ(text("Status"), "无法连接排行榜服务器：只显示本机记录");
}

TEST_F(OnlineClient, TheProgramTakesTheServerAndTheNameFromItsCommandLine) {
    const std::string data = dir + "/program";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the program reads it.
    std::ofstream(dir + "/login.input")
        << "0.1 call Stores LeaderBoardController.LoginGameCenter\n";
    // Runs the real binary and returns its exit code, which WEXITSTATUS takes out of the wait
    // status that system() gives. Both output streams go to out.txt, which each run overwrites, so
    // it has to be read before the next call.
    auto runGame = [&](const std::string& extra) {
        const std::string cmd = std::string("\"") + VORLANTH_BINARY +
                                "\" --headless --scene HomeScreen --data-dir \"" + data +
                                "\" --frames 20 " + extra + " >\"" + dir + "/out.txt\" 2>&1";
        return WEXITSTATUS(std::system(cmd.c_str()));
    };
    ASSERT_EQ(runGame("--leaderboard " + server->url() + " --leaderboard-name 灵魂2468 --input \"" +
                      dir + "/login.input\""),
              0);
    const json acct = readJson(data + "/leaderboard_account.json");
    ASSERT_TRUE(acct.is_object());
    EXPECT_EQ(acct["name"], "灵魂2468");
    const std::string token = acct["token"];
    EXPECT_EQ(server->get("/v1/boards/c0_l1_bt", token)["players"], 0);  // a valid token
    std::ifstream out(dir + "/out.txt");
    // The extra parentheses around the first iterator keep the compiler from reading this line as
    // a function declaration.
    const std::string printed((std::istreambuf_iterator<char>(out)),
                              std::istreambuf_iterator<char>());
    // Finding this line shows that the output really was captured, which gives the check for the
    // absent token its meaning.
    EXPECT_NE(printed.find("Login thanh cong nha cu"), std::string::npos);
    EXPECT_EQ(printed.find(token.substr(token.find('.') + 1)), std::string::npos);  // never printed
    // Wrong scheme, a space in the host, no host at all, and a tab in the name: each must end the
    // program with code 2. The shell splits the arguments, so the values holding a space or a tab
    // bring their own quotes.
    for (const char* bad : {"--leaderboard ftp://host", "--leaderboard \"http://a b\"",
                            "--leaderboard http://", "--leaderboard-name \"a\tb\""})
        EXPECT_EQ(runGame(bad), 2) << bad;
}

// A silent server (accepts, never answers) and a closed port: windowed
// frames never wait for them.
TEST_F(OnlineClient, ASilentServerStallsNoFrame) {
    // The address is zeroed, so the port is 0 and the kernel picks a free one; getsockname reads
    // back which. Nothing here calls accept: the kernel completes connections into the backlog, so
    // the client connects and then waits for a reply that never comes.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(fd, 8), 0);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
    {
        vltest::Harness h(onlineConfig(dir + "/silent", url, /*headless=*/false));
        ASSERT_TRUE(h.loadText(R"({ "entities": [] })"));
        auto& svc = h.engine.subsystem<vl::Leaderboards>()->service();
        bool answered = false;
        svc.authenticate([&](bool) { answered = true; });
        // The slowest frame counts, not the average, because a single stalled frame would vanish
        // in a mean over 30.
        double worst = 0;
        for (int i = 0; i < 30; ++i) {
            const auto t0 = std::chrono::steady_clock::now();
            h.run(1);
            worst = std::max(
                worst,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        }
        EXPECT_FALSE(answered);
        EXPECT_LT(worst, 0.05);
    }  // leaving does not wait past the request's own timeouts
    // The socket stays open until the harness is gone, so the client meets silence and not a
    // refused connection.
    close(fd);
}

// A server answering 200 with what is not the service's JSON (a proxy's
// page, an array, fields of the wrong type): the sign-in fails and answers
// on the game thread; nothing throws on the worker.
TEST_F(OnlineClient, AnswersThatAreNotTheServicesJsonFailTheSignIn) {
    for (const char* body : {"<html>captive portal</html>", "[1, 2]",
                             R"({"account": "seven", "token": 5, "name": 7})"}) {
        SCOPED_TRACE(body);
        httplib::Server fake;
        // The pattern matches every path, so whatever the client asks for gets the same body.
        // Capturing body by reference works because the serving thread is joined before the loop
        // moves on.
        fake.Post(".*", [&](const httplib::Request&, httplib::Response& res) {
            res.status = 201;  // "registered"
            res.set_content(body, "application/json");
        });
        fake.Get(".*", [&](const httplib::Request&, httplib::Response& res) {
            res.set_content(body, "application/json");
        });
        // Binding first makes the port known before the serving thread starts; listen_after_bind
        // then keeps that thread busy until stop().
        const int port = fake.bind_to_any_port("127.0.0.1");
        ASSERT_GT(port, 0);
        std::thread serving([&] { fake.listen_after_bind(); });
        {
            const std::string url = "http://127.0.0.1:" + std::to_string(port);
            vltest::Harness h(onlineConfig(vltest::tempDir("garbage"), url, /*headless=*/false));
            ASSERT_TRUE(h.loadText(R"({ "entities": [] })"));
            auto& svc = h.engine.subsystem<vl::Leaderboards>()->service();
            // Empty until the callback runs, which tells "no answer yet" apart from "answered
            // false".
            std::optional<bool> signedIn;
            svc.authenticate([&](bool ok) { signedIn = ok; });
            // Windowed frames do not wait for the network, so the loop polls: up to 600 rounds
            // with 5 ms of sleep, at least 3 seconds in all, ending at the first answer.
            for (int i = 0; i < 600 && !signedIn; ++i) {
                h.run(1);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            ASSERT_TRUE(signedIn.has_value()) << "no answer";
            EXPECT_FALSE(*signedIn);
        }
        // The client's block has ended before this. The order of these two lines matters, since
        // join() would wait for good on a thread that is still listening.
        fake.stop();
        serving.join();
    }
}

// ---- Circle 0 through the menus, end to end ----

using Player = vltest::MenuRun;

TEST_F(OnlineClient, CircleZeroThroughTheMenusLeavesTheServerHoldingTheStoredBests) {
    const fs::path assets = VORLANTH_SOURCE_ASSETS;
    // Any missing replay skips the whole test, because each level is reached only by winning the
    // one before it.
    for (int l = 0; l < 5; ++l)
        if (!fs::exists(assets / "replays" / ("0_" + std::to_string(l) + "_3star.input")))
            GTEST_SKIP() << "circle 0 has no replays yet";
    Player run(onlineConfig(dir + "/data", server->url()));
    ASSERT_TRUE(run.engine().scenes.load("Splash"));
    ASSERT_TRUE(run.inScene("HomeScreen", 600));
    // Signing in comes before the first level, so the account exists when the wins are reported;
    // its token is read back at the end.
    LeaderBoardController::instance->LoginGameCenter();
    run.frame();
    ASSERT_TRUE(run.engine().subsystem<vl::Leaderboards>()->service().isAuthenticated());
    ASSERT_TRUE(run.tap("Canvas/Play"));
    ASSERT_TRUE(run.inScene("ChooseMaps", 900));
    ASSERT_TRUE(run.tap("Canvas/Intro/Skip"));
    ASSERT_TRUE(run.tap("Canvas/Circles/Circle0"));
    ASSERT_TRUE(run.tap("Canvas/Levels/Group0/List/Content/Level0"));
    ASSERT_TRUE(run.tap("Canvas/LevelPanel/Panel/Yes"));
    for (int l = 0; l < 5; ++l) {
        const std::string level = "0_" + std::to_string(l);
        SCOPED_TRACE(level);
        ASSERT_TRUE(run.inScene(level, 900));
        run.startReplay(assets / "replays" / (level + "_3star.input"));
        run.frame();
        // The last level of the circle shows a different win panel, one the loop does not tap
        // through; the first four lead on through their next button.
        const std::string panel =
            l < 4 ? "HUD/Canvas/panel_Win" : "HUD/Canvas/panel_WinToNextCircle";
        ASSERT_TRUE(run.until([&] { return run.active(panel); }, 60 * 240));
        if (l < 4) {
            ASSERT_TRUE(run.tap(panel + "/Card/btn_NextLevel"));
        }
    }
    // Gives the reports of the last win a frame to reach the server before its boards are read.
    run.frame();
    const std::string token = readJson(dir + "/data/leaderboard_account.json")["token"];
    for (int l = 0; l < 5; ++l) {
        SCOPED_TRACE(l);
        const int time = run.engine().prefs.getInt("C0_BestTime_" + std::to_string(l));
        const int deaths = run.engine().prefs.getInt("C0_Deaths_" + std::to_string(l));
        // The largest int is the stored value of a level without a time. Stopping here also keeps
        // that value out of time * 1000 below, which would overflow.
        ASSERT_LT(time, 2147483647);
        // Stored keys count levels from 0 and boards from 1, so C0_BestTime_2 is compared with
        // c0_l3_bt.
        const std::string n = std::to_string(l + 1);
        EXPECT_EQ(server->get("/v1/boards/c0_l" + n + "_bt", token)["mine"]["score"], time * 1000);
        EXPECT_EQ(server->get("/v1/boards/c0_l" + n + "_d", token)["mine"]["score"], deaths);
    }
    // Looks over the log of the whole run, so an error in any scene on the way fails the test even
    // when the scores match.
    for (const auto& line : run.engine().log.lines())
        EXPECT_NE(line.level, vl::LogLevel::Error) << "frame " << line.frame << ": " << line.text;
}

}  // namespace
