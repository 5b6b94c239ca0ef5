// Benchmarks of the leaderboard server, each against SQLite and PostgreSQL
// (a throw-away cluster under a temp dir; skipped when not installed):
//  - reports: 64 concurrent clients sending scores; reports per second and
//    the 99th percentile latency;
//  - rank: the board query of a caller in the middle of a board of
//    1,000,000 bests (top 10, own rank, two neighbours each side); the
//    99th percentile latency against a budget of 5 ms.
// Usage: vorlanth_leaderboard_bench [--rows N] [--reports N] [--clients N]
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <pqxx/pqxx>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "harness.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using vlbtest::Client;
using vlbtest::json;

// Sorts its own copy, so callers keep their order. The index is the size times p, cut to a whole
// number and held to the last element: 500 samples give index 250 for 0.5 and index 495, the 496th
// smallest, for 0.99. An empty vector gives 0.
double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(static_cast<double>(v.size()) * p))];
}
double p99(const std::vector<double>& v) { return percentile(v, 0.99); }

// One store's results. ok turns true only after the fill has succeeded and the rank query has
// returned, so a rankP99 still at 0 is not mistaken for a fast one.
struct Figures {
    double perSecond = 0, reportP99 = 0, rankP99 = 0;
    bool ok = false;
};

// Runs one thread per client, each sending its reports one after another, and divides the total
// number of requests by the wall time. A failed report is timed and counted like the others; the
// number of failures goes to stderr.
void reports(int port, int clients, int each, Figures& f) {
    std::vector<std::string> tokens;
    {
        // Accounts are registered before the clock starts, so registration costs nothing in the
        // figures.
        Client c(port);
        for (int i = 0; i < clients; ++i) tokens.push_back(c.registerAs("b" + std::to_string(i)));
    }
    // One vector per thread, all created before the threads start. Each thread appends only to its
    // own, so no lock is needed; growing the outer vector during the run would break that.
    std::vector<std::vector<double>> lat(static_cast<std::size_t>(clients));
    std::atomic<int> failures{0};
    const auto t0 = Clock::now();
    std::vector<std::thread> ts;
    ts.reserve(static_cast<std::size_t>(clients));
    for (int i = 0; i < clients; ++i)
        ts.emplace_back([&, i] {
            Client c(port);
            // Seeding with the client's index makes each client send the same boards and scores on
            // every run.
            std::mt19937 rng(static_cast<unsigned>(i));
            for (int k = 0; k < each; ++k) {
                // Picks c1_l1_bt to c1_l15_bt. Scores run from 20000 to 219999, inside the 1000 to
                // 86400000 that defaultBoards() allows for these boards.
                const std::string board = "c1_l" + std::to_string(1 + rng() % 15) + "_bt";
                const json body = {{"board", board},
                                   {"score", 20000 + static_cast<int>(rng() % 200000)}};
                const auto a = Clock::now();
                auto r = c.post("/v1/scores", body, tokens[static_cast<std::size_t>(i)]);
                lat[static_cast<std::size_t>(i)].push_back(
                    std::chrono::duration<double, std::milli>(Clock::now() - a).count());
                // The increment returns the old value, so exactly one thread sees 0 and prints;
                // the others just count.
                if (r.status != 200 && failures++ == 0)
                    std::fprintf(stderr, "  a report failed: HTTP %d\n", r.status);
            }
        });
    for (auto& t : ts) t.join();
    const double secs = std::chrono::duration<double>(Clock::now() - t0).count();
    std::vector<double> all;
    for (auto& v : lat) all.insert(all.end(), v.begin(), v.end());
    f.perSecond = static_cast<double>(all.size()) / secs;
    f.reportP99 = p99(all);
    if (failures) std::fprintf(stderr, "  %d reports failed\n", failures.load());
}

double rankQuery(int port) {
    Client c(port);
    const std::string me = c.registerAs("middle");
    // The fill spreads scores over 20000 to 199999, so 110000 puts this caller near the middle,
    // where neither end of the board makes its rank cheap to find.
    c.post("/v1/scores", json{{"board", "c0_l1_bt"}, {"score", 110000}}, me);
    std::vector<double> lat, floor;
    for (int i = 0; i < 20; ++i) c.get("/v1/boards/c0_l1_bt?top=10&around=2", me);  // warm
    auto timed = [](auto&& call) {
        const auto a = Clock::now();
        call();
        return std::chrono::duration<double, std::milli>(Clock::now() - a).count();
    };
    for (int i = 0; i < 500; ++i) {
        vlbtest::Reply r;
        lat.push_back(timed([&] { r = c.get("/v1/boards/c0_l1_bt?top=10&around=2", me); }));
        // The floor under it, taken in turn so both see the same load: a
        // request that reads nothing, through the same connection handling
        // and threads.
        floor.push_back(timed([&] { c.get("/v1/health"); }));
        if (i == 0)
            std::printf("  a caller ranked %lld of %lld\n",
                        static_cast<long long>(r.body["mine"]["rank"].get<std::int64_t>()),
                        static_cast<long long>(r.body["players"].get<std::int64_t>()));
    }
    std::printf(
        "  rank query: median %.2f ms, p99 %.2f ms (an empty request: median %.2f ms, "
        "p99 %.2f ms)\n",
        percentile(lat, 0.5), p99(lat), percentile(floor, 0.5), p99(floor));
    return p99(lat);
}

// A million bests on c0_l1_bt, written straight into the store's tables.
// Ids start far above those the server hands out; buckets as the server's
// default time boards count them (100 ms).
const char* kFillSql =
    "INSERT INTO accounts(id, name, token_hash) SELECT 10000000 + i, 'filler', '' FROM series;"
    "INSERT INTO bests(board, account, score, at_ms)"
    " SELECT 'c0_l1_bt', 10000000 + i, 20000 + (i * 7919) % 180000, i FROM series;"
    "DELETE FROM buckets WHERE board = 'c0_l1_bt';"
    "INSERT INTO buckets(board, bucket, n)"
    " SELECT board, score / 100, count(*) FROM bests WHERE board = 'c0_l1_bt' GROUP BY board, "
    "score / 100;";

// Builds a temporary table with the numbers 1 to rows, from which kFillSql makes its rows, all in
// one transaction. Row 1 gets the score 20000 + 7919 = 27919 and falls in bucket 279. If a
// statement fails, sqlite3_exec stops there and closing the connection rolls the rest back.
bool fillSqlite(const std::string& file, long rows) {
    sqlite3* db = nullptr;
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) return false;
    std::string all =
        "BEGIN; CREATE TEMP TABLE series AS WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + "
        "1 FROM s WHERE i < " +
        std::to_string(rows) + ") SELECT i FROM s;" + kFillSql + "COMMIT;";
    char* err = nullptr;
    const bool ok = sqlite3_exec(db, all.c_str(), nullptr, nullptr, &err) == SQLITE_OK;
    if (!ok) std::fprintf(stderr, "fill: %s\n", err ? err : "?");
    // The message is allocated by SQLite and must be released by it; after a success the pointer
    // is null, which sqlite3_free accepts.
    sqlite3_free(err);
    sqlite3_close(db);
    return ok;
}

bool fillPostgres(const std::string& conninfo, long rows) {
    try {
        pqxx::connection c(conninfo);
        pqxx::work w(c);
        // The cast matters: generate_series gives 32-bit integers here, and i * 7919 in kFillSql
        // would overflow them from i = 271182 on.
        w.exec("CREATE TEMP TABLE series AS SELECT generate_series(1, " + std::to_string(rows) +
               ")::BIGINT AS i;");
        w.exec(kFillSql);
        // Inserting explicit ids does not advance the sequence, so it is moved to the highest id
        // and the next account made from it comes after the fillers.
        w.exec("SELECT setval('accounts_id_seq', (SELECT max(id) FROM accounts))");
        w.commit();
        // VACUUM cannot run inside a transaction block, hence the commit first and a
        // nontransaction here. ANALYZE gives the planner statistics on the new rows.
        pqxx::nontransaction n(c);
        n.exec("VACUUM ANALYZE bests");
        n.exec("VACUUM ANALYZE buckets");
        return true;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fill: %s\n", e.what());
        return false;
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    long rows = 1000000;
    int each = 100, clients = 64;
    // Options come in name and value pairs. An unknown pair is skipped, and a last name without a
    // value is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--rows")
            rows = std::atol(argv[i + 1]);
        else if (a == "--reports")
            each = std::atoi(argv[i + 1]);
        else if (a == "--clients")
            clients = std::atoi(argv[i + 1]);
    }
    // One server thread per client, so no connection waits for a worker. The limits are raised
    // because the defaults in Config, 10 registrations a minute per address and 60 reports a
    // minute per account, would refuse most of this load.
    const std::vector<std::string> common = {
        "--threads", std::to_string(clients),      "--reports-per-minute",
        "1000000",   "--registrations-per-minute", "1000000"};
    std::vector<std::pair<std::string, Figures>> results;

    {
        std::printf("SQLite\n");
        const std::string dir = vlbtest::tempDir("bench-sqlite");
        Figures f;
        {
            auto args = common;
            args.insert(args.end(), {"--db", dir + "/r.sqlite"});
            vlbtest::ServerProcess s(args);
            reports(s.port(), clients, each, f);
        }
        {
            // The rank store is made by the server, then filled.
            { vlbtest::ServerProcess s({"--db", dir + "/rank.sqlite"}); }
            // The server object above has gone out of scope by now, so its tables exist and the
            // fill does not compete with it. A new server then measures the filled file.
            if (fillSqlite(dir + "/rank.sqlite", rows)) {
                auto args = common;
                args.insert(args.end(), {"--db", dir + "/rank.sqlite"});
                vlbtest::ServerProcess s(args);
                f.rankP99 = rankQuery(s.port());
                f.ok = true;
            }
        }
        results.emplace_back("sqlite", f);
        std::filesystem::remove_all(dir);
    }
    {
        std::printf("PostgreSQL\n");
        vlbtest::Postgres pg;
        if (!pg.available()) {
            std::printf("  skipped: %s\n", pg.why().c_str());
        } else {
            Figures f;
            auto args = common;
            args.insert(args.end(), {"--postgres", pg.conninfo(), "--pg-connections", "16"});
            {
                vlbtest::ServerProcess s(args);
                reports(s.port(), clients, each, f);
            }
            if (fillPostgres(pg.conninfo(), rows)) {
                // This is the database the reports went to, but they touched only c1 boards, so
                // c0_l1_bt holds the fillers and the one caller.
                vlbtest::ServerProcess s(args);
                f.rankP99 = rankQuery(s.port());
                f.ok = true;
            }
            results.emplace_back("postgres", f);
        }
    }
    std::printf("\n%-10s %14s %16s %22s\n", "store", "reports/s", "report p99 ms",
                "rank p99 ms (budget 5)");
    bool missed = false;
    for (const auto& [name, f] : results) {
        // A failed fill counts as a miss, while a skipped PostgreSQL has no entry in results and
        // cannot change the exit code.
        const bool rankOk = f.ok && f.rankP99 <= 5.0;
        missed = missed || !rankOk;
        std::printf("%-10s %14.0f %16.2f %16.2f %s\n", name.c_str(), f.perSecond, f.reportP99,
                    f.rankP99, rankOk ? "ok" : "MISSED");
    }
    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    std::printf(
        "(%d clients x %d reports; rank board of %ld rows; load average %.1f on %u cores)\n",
        clients, each, rows, load[0], std::thread::hardware_concurrency());
    return missed ? 1 : 0;
}
