// Calls from web pages on other origins (the browser build): preflights
// answered before any route or storage, the caller's origin echoed only
// when it is exactly one of --allow-origin, on every answer including
// refusals, and bad --allow-origin values refused at start.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "api.hpp"
#include "harness.hpp"

namespace {

using vlbtest::json;
using vlbtest::ServerProcess;

// The allowed origins differ in shape: a loopback http origin with an explicit port and an https
// one that leaves its default port out, as browsers do.
constexpr const char* kPage = "http://127.0.0.1:5000";
constexpr const char* kSite = "https://play.example.org";

// Gives a test its own temp directory for the database file. Servers are held by unique_ptr locals
// of the test body, so they are stopped and reaped before TearDown deletes the directory under
// them.
class Cors : public ::testing::Test {
protected:
    void SetUp() override { dir_ = vlbtest::tempDir("cors"); }
    void TearDown() override {
        // With an error_code, remove_all reports a failure there instead of throwing, so a
        // leftover file does not fail the test.
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    // The caller's arguments follow --db; no --allow-origin is added here, so a test that passes
    // none runs the server without cross-origin settings.
    std::unique_ptr<ServerProcess> start(std::vector<std::string> extra) {
        std::vector<std::string> args = {"--db", dir_ + "/boards.sqlite"};
        args.insert(args.end(), extra.begin(), extra.end());
        return std::make_unique<ServerProcess>(args);
    }
    // Sends the OPTIONS request a browser makes before a cross-origin POST with a JSON body and a
    // bearer token. The Result is empty when no answer came, hence the ASSERT_TRUE before callers
    // look into it.
    static httplib::Result preflight(httplib::Client& c, const std::string& path,
                                     const std::string& origin) {
        return c.Options(path.c_str(),
                         {{"Origin", origin},
                          {"Access-Control-Request-Method", "POST"},
                          {"Access-Control-Request-Headers", "authorization,content-type"}});
    }
    std::string dir_;
};

// Runs a page's whole session against one server: preflights, registration, a score, several
// refusals, then the board. The steps build on each other: the token comes from the one
// registration the limit allows, and the later 429 depends on that registration having used it up.
TEST_F(Cors, AnAllowedPageGetsItsOwnOriginBackOnPreflightsAndAnswers) {
    // One registration a minute: preflights must not spend it.
    auto s = start(
        {"--allow-origin", kPage, "--allow-origin", kSite, "--registrations-per-minute", "1"});
    httplib::Client c("127.0.0.1", s->port());
    for (const char* origin : {kPage, kSite}) {
        SCOPED_TRACE(origin);
        // Two origins times three paths make six preflights. If they counted as registrations, the
        // limit of 1 would already be spent and the POST further down would get 429 instead of
        // 201.
        for (const char* path : {"/v1/register", "/v1/scores", "/v1/boards/c0_l1_bt"}) {
            SCOPED_TRACE(path);
            auto r = preflight(c, path, origin);
            ASSERT_TRUE(r);
            EXPECT_EQ(r->status, 204);
            EXPECT_EQ(r->get_header_value("Access-Control-Allow-Origin"), origin);
            EXPECT_EQ(r->get_header_value("Access-Control-Allow-Methods"), "GET, POST");
            EXPECT_EQ(r->get_header_value("Access-Control-Allow-Headers"),
                      "Authorization, Content-Type");
            // The answer names one of two possible origins, so a cache must key on Origin;
            // otherwise a copy naming kPage could be served to kSite.
            EXPECT_EQ(r->get_header_value("Vary"), "Origin");
            // The token travels in an Authorization header the page sets itself, so browser
            // credentials such as cookies need no permission.
            EXPECT_FALSE(r->has_header("Access-Control-Allow-Credentials"));
        }
    }
    const httplib::Headers page = {{"Origin", kPage}};
    auto reg = c.Post("/v1/register", page, json{{"name", "网页"}}.dump(), "application/json");
    ASSERT_TRUE(reg);
    ASSERT_EQ(reg->status, 201) << reg->body;  // the preflights spent nothing
    EXPECT_EQ(reg->get_header_value("Access-Control-Allow-Origin"), kPage);
    const std::string token = json::parse(reg->body)["token"];
    // A copy of page, so the authorized requests still carry Origin and must get the allowance as
    // well.
    httplib::Headers authed = page;
    authed.emplace("Authorization", "Bearer " + token);
    auto score = c.Post("/v1/scores", authed, json{{"board", "c0_l1_bt"}, {"score", 47000}}.dump(),
                        "application/json");
    ASSERT_TRUE(score);
    EXPECT_EQ(score->status, 200);
    EXPECT_EQ(score->get_header_value("Access-Control-Allow-Origin"), kPage);
    // Refusals carry it too, so the page can read why.
    struct Refusal {
        const char* what;
        httplib::Result r;
        int status;
    } refusals[] = {
        {"no token", c.Post("/v1/scores", page, "{}", "application/json"), 401},
        {"unknown board", c.Get("/v1/boards/c9_l1_bt", page), 404},
        {"rate limit", c.Post("/v1/register", page, R"({"name":"b"})", "application/json"), 429},
        {"oversized", c.Post("/v1/scores", authed, std::string(8000, ' '), "application/json"),
         413},
    };
    // The four requests were already sent, in the order listed, while the array was initialized;
    // this loop just checks the stored answers.
    for (const auto& k : refusals) {
        SCOPED_TRACE(k.what);
        ASSERT_TRUE(k.r);
        EXPECT_EQ(k.r->status, k.status);
        EXPECT_EQ(k.r->get_header_value("Access-Control-Allow-Origin"), kPage);
    }
    // Sent with the token, because "mine" is filled for the caller. 47000 shows that the score
    // posted from the page was kept.
    auto board = c.Get("/v1/boards/c0_l1_bt", authed);
    ASSERT_TRUE(board);
    EXPECT_EQ(json::parse(board->body)["mine"]["score"], 47000);
}

// Compares three configurations: one allowed origin, no allowed origin, and the wildcard. Each has
// its own server process and client.
TEST_F(Cors, OtherOriginsGetNoAllowanceAndNoConfigurationAllowsNone) {
    auto s = start({"--allow-origin", kPage});
    httplib::Client c("127.0.0.1", s->port());
    for (const char* origin :
         {"http://127.0.0.1:5001", "https://127.0.0.1:5000", "http://127.0.0.1", "null",
          "HTTP://127.0.0.1:5000", "http://127.0.0.1:5000.evil.example", "http://127.0.0.1:50000",
          "http://127.0.0.1:5000/"}) {
        SCOPED_TRACE(origin);
        auto pre = preflight(c, "/v1/scores", origin);
        ASSERT_TRUE(pre);
        EXPECT_EQ(pre->status, 403);
        EXPECT_FALSE(pre->has_header("Access-Control-Allow-Origin"));
        EXPECT_FALSE(pre->has_header("Access-Control-Allow-Headers"));
        // The request itself is served (the browser withholds the answer
        // from the page), but without an allowance, and says it varies.
        auto get = c.Get("/v1/health", {{"Origin", origin}});
        ASSERT_TRUE(get);
        EXPECT_EQ(get->status, 200);
        EXPECT_FALSE(get->has_header("Access-Control-Allow-Origin"));
        EXPECT_EQ(get->get_header_value("Vary"), "Origin");
    }
    // Without an Origin there is nothing to refuse, so the same path that gave 403 above answers
    // 204.
    auto plain = c.Options("/v1/scores");  // not a preflight: no Origin at all
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->status, 204);

    // With no --allow-origin, even the origin that was accepted above is refused.
    auto closed = start({});
    httplib::Client d("127.0.0.1", closed->port());
    auto pre = preflight(d, "/v1/scores", kPage);
    ASSERT_TRUE(pre);
    EXPECT_EQ(pre->status, 403);
    auto get = d.Get("/v1/health", {{"Origin", kPage}});
    ASSERT_TRUE(get);
    EXPECT_FALSE(get->has_header("Access-Control-Allow-Origin"));
    // With nothing configured the answer does not depend on the caller's origin, so it does not
    // claim to vary.
    EXPECT_FALSE(get->has_header("Vary"));

    auto any = start({"--allow-origin", "*"});
    httplib::Client e("127.0.0.1", any->port());
    auto wild = preflight(e, "/v1/scores", "https://anywhere.example");
    ASSERT_TRUE(wild);
    EXPECT_EQ(wild->status, 204);
    // The wildcard is sent back literally; the caller's origin is not echoed as it is for a listed
    // one.
    EXPECT_EQ(wild->get_header_value("Access-Control-Allow-Origin"), "*");
}

// Checks originProblem directly, where an empty string means acceptable and other text says what
// is wrong, and then checks that the real program acts on it at start.
TEST_F(Cors, AllowOriginValuesAreOriginsAsBrowsersSendThem) {
    for (const char* ok : {"https://play.example.org", "http://127.0.0.1:8000",
                           "http://localhost:5173", "http://[::1]:8080", "*"})
        EXPECT_EQ(vlb::originProblem(ok), "") << ok;
    // Several of these look reasonable but could not equal what a browser sends: it lowercases the
    // host, adds no path or trailing slash, and leaves out default ports, so ":443" on https and
    // ":80" on http would not match. 65536 is one above the highest port.
    for (const char* bad :
         {"", "null", "play.example.org", "ftp://play.example.org", "https://play.example.org/",
          "https://play.example.org/game", "https://Play.example.org", "https://",
          "https://play.example.org:443", "http://127.0.0.1:80",
          "http://127.0.0.1:", "http://127.0.0.1:08000", "http://127.0.0.1:x",
          "http://127.0.0.1:65536", "https://*.example.org", "http://[::1", "https://a b"})
        EXPECT_NE(vlb::originProblem(bad), "") << bad;
    // The program refuses one at start, saying why.
    const std::string cmd = std::string(VLB_SERVER_BINARY) + " --db " + dir_ +
                            "/x.sqlite --port 0 --allow-origin https://play.example.org/ 2>" +
                            dir_ + "/err.txt";
    // std::system returns a wait status, not the exit code, so it has to be unpacked with
    // WIFEXITED and WEXITSTATUS. The call returns because the program exits by itself; if it
    // accepted the value it would keep serving and the test would hang here.
    const int rc = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(rc));
    EXPECT_EQ(WEXITSTATUS(rc), 2);
    std::ifstream in(dir_ + "/err.txt");
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string err((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(err.find("--allow-origin \"https://play.example.org/\""), std::string::npos) << err;
    // The arguments are checked before storage is opened, so a refused start leaves no database
    // file behind.
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/x.sqlite"));
}

}  // namespace
