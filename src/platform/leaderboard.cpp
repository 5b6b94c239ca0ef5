/*
 * Keeps scores in SQLite and answers leaderboard requests through a replaceable service.
 * Leaderboards creates the service on first use: online if an address is configured and accepted,
 * otherwise EmbeddedLeaderboard, which stores reports through LocalBoards. Embedded sign-in and
 * report results are not delivered directly; they go through post() and run in the next
 * beginFrame. A scene change empties that queue and makes the run ranked again. Achievements are
 * not stored but worked out from the local bests on request.
 */
#include "platform/leaderboard.hpp"

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

#include "platform/files.hpp"
#include "platform/leaderboard_online.hpp"

namespace vl {

namespace {

std::string nowUtc() {
    const std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    // A fixed-width UTC form, such as 2001-02-03T04:05:06Z, so comparing two of these texts also
    // compares their times.
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

// A prepared statement that finalizes itself.
class Stmt {
public:
    Stmt(sqlite3* db, const char* sql) {
        // A null database or a failed prepare leaves s_ null. SQLite's finalize accepts that, and
        // row() and done() then return false, so callers can treat it as "no result".
        if (db && sqlite3_prepare_v2(db, sql, -1, &s_, nullptr) != SQLITE_OK) s_ = nullptr;
    }
    ~Stmt() { sqlite3_finalize(s_); }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
    explicit operator bool() const { return s_ != nullptr; }
    Stmt& bind(int i, const std::string& v) {
        // SQLITE_TRANSIENT makes SQLite copy the text, so the string need not outlive the call.
        // Parameters count from 1, while the result columns read by i64() and text() count from 0.
        sqlite3_bind_text(s_, i, v.c_str(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Stmt& bind(int i, std::int64_t v) {
        sqlite3_bind_int64(s_, i, v);
        return *this;
    }
    bool row() { return s_ && sqlite3_step(s_) == SQLITE_ROW; }
    bool done() { return s_ && sqlite3_step(s_) == SQLITE_DONE; }
    std::int64_t i64(int c) const { return sqlite3_column_int64(s_, c); }
    std::string text(int c) const {
        const unsigned char* t = sqlite3_column_text(s_, c);
        return t ? reinterpret_cast<const char*>(t) : "";
    }

private:
    sqlite3_stmt* s_ = nullptr;
};

// Run at every open, hence IF NOT EXISTS. reports takes every recorded score, bests holds one row
// per board, and best_history gains a row whenever a best is set.
const char* kSchema = R"(
CREATE TABLE IF NOT EXISTS reports(
  id INTEGER PRIMARY KEY, board TEXT NOT NULL, score INTEGER NOT NULL,
  at TEXT NOT NULL, ranked INTEGER NOT NULL, note TEXT NOT NULL DEFAULT '');
CREATE TABLE IF NOT EXISTS bests(
  board TEXT PRIMARY KEY, score INTEGER NOT NULL, at TEXT NOT NULL, ranked INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS best_history(
  id INTEGER PRIMARY KEY, board TEXT NOT NULL, score INTEGER NOT NULL,
  at TEXT NOT NULL, ranked INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS best_history_board ON best_history(board, id);
)";

sqlite3* openDb(const std::string& path, std::string& error) {
    sqlite3* db = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
    if (sqlite3_open_v2(path.empty() ? ":memory:" : path.c_str(), &db, flags, nullptr) !=
        SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails. It carries the message, so
        // the text is copied before the handle is closed.
        error = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        return nullptr;
    }
    // Waits up to two seconds for a lock held by another connection before a statement fails as
    // busy.
    sqlite3_busy_timeout(db, 2000);
    char* msg = nullptr;
    const std::string setup =
        std::string("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;") + kSchema;
    // SQLite reads the file lazily, so one that is not a database typically passes the open above
    // and fails here. Both failures return null with `error` filled in.
    if (sqlite3_exec(db, setup.c_str(), nullptr, nullptr, &msg) != SQLITE_OK) {
        error = msg ? msg : "cannot set up the tables";
        sqlite3_free(msg);
        sqlite3_close(db);
        return nullptr;
    }
    return db;
}

}  // namespace

// ---- Local boards ----

LocalBoards::LocalBoards(const std::string& path, Log* log) : log_(log) {
    std::string error;
    db_ = openDb(path, error);
    if (!db_ && !path.empty()) {
        // A damaged file is kept aside, like a damaged preference file, and
        // the boards start fresh.
        namespace fs = std::filesystem;
        std::error_code ec;
        std::string aside;
        for (int n = 1; n < 1000; ++n) {
            aside = path + ".bad-" + std::to_string(n);
            if (!fs::exists(aside, ec)) break;
        }
        fs::rename(path, aside, ec);
        // The side files belong to the database just moved away; SQLite must not find them beside
        // the fresh one.
        for (const char* side : {"-wal", "-shm"}) fs::remove(path + side, ec);
        if (log_)
            log_->error("Leaderboards: cannot open " + path + " (" + error + "); moved aside to " +
                        aside + ", starting with empty local boards");
        db_ = openDb(path, error);
    }
    // Last resort when no database could be opened at the path: scores then last only as long as
    // this object.
    if (!db_) {
        if (log_) log_->error("Leaderboards: local boards kept in memory only (" + error + ")");
        db_ = openDb({}, error);
    }
}

LocalBoards::~LocalBoards() { sqlite3_close(db_); }

void LocalBoards::exec(const char* sql) {
    char* msg = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &msg) != SQLITE_OK && log_)
        log_->error(std::string("Leaderboards: local boards: ") + (msg ? msg : "error"));
    sqlite3_free(msg);
}

// Stores the report and, if it beats the board's best, updates bests and best_history in the same
// transaction, so the three tables agree. With a best of 5000, a report of 5000 is stored but
// returns false; 4990 returns true.
bool LocalBoards::record(const std::string& board, std::int64_t score, bool ranked,
                         const std::string& note) {
    if (!db_) return false;
    const std::string at = nowUtc();
    // Takes the write lock at once, so no other connection can change the best between reading it
    // and replacing it.
    exec("BEGIN IMMEDIATE");
    Stmt ins(db_, "INSERT INTO reports(board, score, at, ranked, note) VALUES(?, ?, ?, ?, ?)");
    ins.bind(1, board).bind(2, score).bind(3, at).bind(4, std::int64_t{ranked}).bind(5, note);
    bool ok = ins.done();
    bool better = false;
    if (ok) {
        // Scoped to this block so that the query is finalized before the writes and the commit.
        Stmt cur(db_, "SELECT score FROM bests WHERE board = ?");
        cur.bind(1, board);
        better = !cur.row() || score < cur.i64(0);
    }
    if (ok && better) {
        // The numbered parameters let the insert and the update share the same four bound values.
        Stmt up(db_,
                "INSERT INTO bests(board, score, at, ranked) VALUES(?1, ?2, ?3, ?4) "
                "ON CONFLICT(board) DO UPDATE SET score = ?2, at = ?3, ranked = ?4");
        up.bind(1, board).bind(2, score).bind(3, at).bind(4, std::int64_t{ranked});
        Stmt hist(db_, "INSERT INTO best_history(board, score, at, ranked) VALUES(?, ?, ?, ?)");
        hist.bind(1, board).bind(2, score).bind(3, at).bind(4, std::int64_t{ranked});
        ok = up.done() && hist.done();
    }
    if (ok) {
        exec("COMMIT");
    } else {
        // The message is read before ROLLBACK, which would replace it with its own result.
        if (log_)
            log_->error(std::string("Leaderboards: cannot keep a report: ") + sqlite3_errmsg(db_));
        exec("ROLLBACK");
        better = false;
    }
    persistWrites();
    return better;
}

std::optional<LocalBest> LocalBoards::best(const std::string& board) const {
    Stmt q(db_, "SELECT score, at, ranked FROM bests WHERE board = ?");
    q.bind(1, board);
    if (!q.row()) return std::nullopt;
    return LocalBest{board, q.i64(0), q.text(1), q.i64(2) != 0};
}

std::vector<LocalBest> LocalBoards::history(const std::string& board) const {
    std::vector<LocalBest> out;
    // Ids grow as rows are added, so this order is oldest first.
    Stmt q(db_, "SELECT score, at, ranked FROM best_history WHERE board = ? ORDER BY id");
    q.bind(1, board);
    while (q.row()) out.push_back({board, q.i64(0), q.text(1), q.i64(2) != 0});
    return out;
}

std::int64_t LocalBoards::reportCount(const std::string& board) const {
    // An empty board counts the reports of all boards; that statement has no parameter, so nothing
    // is bound.
    Stmt q(db_, board.empty() ? "SELECT count(*) FROM reports"
                              : "SELECT count(*) FROM reports WHERE board = ?");
    if (!board.empty()) q.bind(1, board);
    return q.row() ? q.i64(0) : 0;
}

// ---- Services ----

void LeaderboardService::fetchWorld(const std::string&,
                                    std::function<void(std::optional<WorldBoard>)>
                                        done) {  // NOLINT(performance-unnecessary-value-param)
    if (done) done(std::nullopt);
}

std::string localBoardsPath(const Engine& engine) {
    const auto& dir = engine.config().dataDir;
    return dir ? (*dir / "leaderboards.sqlite").string() : std::string();
}

EmbeddedLeaderboard::EmbeddedLeaderboard(Engine& engine, const std::string& dbPath)
    : engine_(engine), boards_(dbPath, &engine.log) {}

void EmbeddedLeaderboard::authenticate(std::function<void(bool)> done) {
    auto* lb = engine_.subsystem<Leaderboards>();
    if (lb && done) lb->post([done = std::move(done)] { done(true); });
}

void EmbeddedLeaderboard::reportScore(const std::string& board, std::int64_t score, bool ranked,
                                      std::function<void(bool)> done) {
    const bool ok = boards_.ok();
    // The outcome passed to `done` says whether a database is open; whether the score was a new
    // best is not passed on.
    if (ok) boards_.record(board, score, ranked, ranked ? "" : "unranked run");
    auto* lb = engine_.subsystem<Leaderboards>();
    if (lb && done) lb->post([done = std::move(done), ok] { done(ok); });
}

void EmbeddedLeaderboard::dump(json& j) const { j["reports"] = boards_.reportCount(); }

// ---- The subsystem ----

namespace {

// The data directory's leaderboard.json: {"server": URL, "name": NAME}.
// A name there applies unless one is given on the command line.
std::string serverFromDataDir(Engine& engine) {
    const auto& dir = engine.config().dataDir;
    if (!dir) return {};
    const std::filesystem::path file = *dir / "leaderboard.json";
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) return {};
    std::ifstream in(file);
    std::stringstream ss;
    ss << in.rdbuf();
    // With exceptions turned off, bad JSON gives a discarded value, which is not an object and so
    // takes the warning path below.
    const json j = json::parse(ss.str(), nullptr, false);
    // is_object() comes first because value() throws on anything else. The "" defaults let missing
    // keys pass, while a wrong type, such as {"server": 5}, is refused.
    if (!j.is_object() || !j.value("server", json("")).is_string() ||
        !j.value("name", json("")).is_string()) {
        engine.log.warn(
            "Leaderboards: " + file.string() +
            " must be a JSON object with a \"server\" address (and a \"name\"); ignored");
        return {};
    }
    const std::string name = j.value("name", std::string());
    if (!name.empty() && engine.setting("leaderboard_name").empty())
        engine.setSetting("leaderboard_name", name);
    return j.value("server", std::string());
}

}  // namespace

Leaderboards::Leaderboards(Engine& engine) : engine_(engine) {}

Leaderboards::~Leaderboards() = default;

// The engine setting wins over the data directory's address. makeOnlineLeaderboard returns null
// for an address it does not accept, and the embedded service then takes over.
LeaderboardService& Leaderboards::service() {
    if (!service_) {
        std::string url = engine_.setting("leaderboard");
        if (url.empty()) url = serverFromDataDir(engine_);
        if (!url.empty()) service_ = makeOnlineLeaderboard(engine_, url);
        if (!service_)
            service_ = std::make_unique<EmbeddedLeaderboard>(engine_, localBoardsPath(engine_));
        engine_.log.info("Leaderboards: " + service_->name() + " service");
    }
    return *service_;
}

void Leaderboards::setService(std::unique_ptr<LeaderboardService> s) {
    // Answers queued under the old service are dropped with it. Passing null makes the next
    // service() call choose again from the settings.
    posted_.clear();
    service_ = std::move(s);
}

// The pointer leads into boards_, so it is good only until declareBoards() replaces the list. Null
// means the id is not declared.
const BoardInfo* Leaderboards::board(const std::string& id) const {
    for (const auto& b : boards_)
        if (b.id == id) return &b;
    return nullptr;
}

std::vector<bool> Leaderboards::achievementStates() {
    std::vector<bool> out;
    LocalBoards* local = service().local();
    for (const auto& a : achievements_) {
        // An achievement without conditions is never earned, nor is any when the service keeps no
        // local boards. The limit is inclusive: with maxScore 5000, a best of 5000 earns it and
        // 5001 does not. Unranked bests count too.
        bool got = local != nullptr && !a.conditions.empty();
        for (const auto& c : a.conditions) {
            if (!got) break;
            const auto b = local->best(c.board);
            got = b && b->score <= c.maxScore;
        }
        out.push_back(got);
    }
    return out;
}

void Leaderboards::markRunUnranked(const std::string& why) {
    // Only the first reason is kept. An empty one is replaced, because an empty unrankedWhy_ is
    // what marks the run as ranked.
    if (unrankedWhy_.empty()) {
        unrankedWhy_ = why.empty() ? "development key" : why;
        engine_.log.info("Leaderboards: this run no longer counts for the world boards (" +
                         unrankedWhy_ + ")");
    }
}

void Leaderboards::post(std::function<void()> fn) {
    if (fn) posted_.push_back(std::move(fn));
}

void Leaderboards::beginFrame(Engine& e) {
    if (!posted_.empty()) {
        std::vector<std::function<void()>> due;
        // Callbacks may call post() or setService(), both of which change posted_. Running a
        // separate list keeps the loop valid and leaves new posts for the next frame.
        due.swap(posted_);
        for (auto& fn : due) {
            // Caught one by one, so a throwing callback does not cost the others their turn.
            try {
                fn();
            } catch (const std::exception& ex) {
                e.log.error(std::string("Leaderboards: a callback failed: ") + ex.what());
            }
        }
    }
    // Tests service_ instead of calling service(), so a game that never uses leaderboards does not
    // open a database.
    if (service_) service_->beginFrame(e);
}

void Leaderboards::sceneUnloading(Engine& e) {
    posted_.clear();
    unrankedWhy_.clear();
    if (service_) service_->sceneUnloading(e);
}

void Leaderboards::dumpState(json& j) const {
    json s = json::object();
    // Dumping does not create a service either; until one exists, only "ranked" is written.
    if (service_) {
        s["service"] = service_->name();
        s["authenticated"] = service_->isAuthenticated();
        service_->dump(s);
    }
    s["ranked"] = unrankedWhy_.empty();
    j["leaderboards"] = std::move(s);
}

VL_SUBSYSTEM(Leaderboards)

}  // namespace vl
