// The SQLite store: one file in WAL mode with full syncs, one connection
// serialised by a mutex (a single server process owns the file).
#include <sqlite3.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <unordered_map>

#include "store.hpp"

namespace vlb {

namespace {

// A statement of the connection's cache, reset for its next use when done.
class Stmt {
public:
    Stmt(sqlite3* db, sqlite3_stmt* s) : db_(db), s_(s) {}
    // Resetting ends the statement's read or write, and clearing drops the bound values, so the
    // next user of the cached statement starts afresh. The statement itself is not finalized: the
    // store's cache owns it.
    ~Stmt() {
        sqlite3_reset(s_);
        sqlite3_clear_bindings(s_);
    }
    // A copy would reset the shared statement while the other object still steps it. stmt() can
    // still return a Stmt by value, as the object is built directly in the caller's variable.
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
    Stmt& bind(int i, const std::string& v) {
        // SQLITE_TRANSIENT makes SQLite take its own copy, so v may be gone by the time the
        // statement is stepped.
        sqlite3_bind_text(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Stmt& bind(int i, std::int64_t v) {
        sqlite3_bind_int64(s_, i, v);
        return *this;
    }
    // Steps once: true while there is a row to read, false at the end, StoreError on anything
    // else. Statements without results also run only when this is called.
    bool row() {
        const int rc = sqlite3_step(s_);
        if (rc == SQLITE_ROW) return true;
        if (rc != SQLITE_DONE) throw StoreError(sqlite3_errmsg(db_));
        return false;
    }
    // Columns count from 0, while the parameters of bind() count from 1.
    std::int64_t i64(int c) { return sqlite3_column_int64(s_, c); }
    std::string text(int c) {
        const unsigned char* t = sqlite3_column_text(s_, c);
        // A NULL column gives a null pointer, which std::string must not be built from.
        return t ? reinterpret_cast<const char*>(t) : "";
    }

private:
    sqlite3* db_;
    sqlite3_stmt* s_;
};

// Public methods take m_ first and then use cached statements; stmt(), exec() and better() expect
// it to be held already. The mutex is not recursive, so a public method must not call another
// while holding it. For the same reason the inherited view(), which calls several of them, runs
// without the lock.
class SqliteStore : public Store {
public:
    explicit SqliteStore(const std::string& path) {
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                            nullptr) != SQLITE_OK) {
            // A failed open usually still gives a handle, which holds the message and has to be
            // closed. It is null only when there was no memory for it, so the message is copied
            // before the close.
            std::string e = db_ ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            throw StoreError("cannot open " + path + ": " + e);
        }
        // Waits up to 5000 ms for a lock held by another connection to the file before a statement
        // fails as busy.
        sqlite3_busy_timeout(db_, 5000);
        // foreign_keys is a setting of the connection, not of the file, so it has to be set on
        // each open. The tables are made only where they are absent, so an existing file keeps its
        // data.
        exec(
            "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON;"
            "CREATE TABLE IF NOT EXISTS accounts(id INTEGER PRIMARY KEY, name TEXT NOT NULL,"
            "  token_hash TEXT NOT NULL, created_ms INTEGER NOT NULL DEFAULT 0);"
            "CREATE TABLE IF NOT EXISTS bests(board TEXT NOT NULL, account INTEGER NOT NULL "
            "REFERENCES accounts(id),"
            "  score INTEGER NOT NULL, at_ms INTEGER NOT NULL, PRIMARY KEY(board, account)) "
            "WITHOUT ROWID;"
            // Serves the ordered lists and \"how many are better than me\".
            "CREATE INDEX IF NOT EXISTS bests_rank ON bests(board, score, at_ms, account);"
            "CREATE TABLE IF NOT EXISTS buckets(board TEXT NOT NULL, bucket INTEGER NOT NULL,"
            "  n INTEGER NOT NULL, PRIMARY KEY(board, bucket)) WITHOUT ROWID;");
    }
    ~SqliteStore() override {
        // Statements go first: sqlite3_close refuses to close a connection that still has any.
        for (auto& [sql, st] : statements_) sqlite3_finalize(st);
        sqlite3_close(db_);
    }

    std::int64_t createAccount(const std::string& name, const std::string& tokenHash) override {
        std::lock_guard lock(m_);
        Stmt s = stmt("INSERT INTO accounts(name, token_hash) VALUES(?, ?) RETURNING id");
        s.bind(1, name).bind(2, tokenHash);
        if (!s.row()) throw StoreError("no account id");
        const std::int64_t id = s.i64(0);
        // Steps on to the end, so the insert is committed here and an error in that still throws;
        // left to the reset in ~Stmt it would go unnoticed.
        s.row();
        return id;
    }
    std::optional<Account> account(std::int64_t id) override {
        std::lock_guard lock(m_);
        Stmt s = stmt("SELECT id, name, token_hash FROM accounts WHERE id = ?");
        s.bind(1, id);
        if (!s.row()) return std::nullopt;
        return Account{s.i64(0), s.text(1), s.text(2)};
    }
    void rename(std::int64_t id, const std::string& name) override {
        std::lock_guard lock(m_);
        Stmt s = stmt("UPDATE accounts SET name = ? WHERE id = ?");
        s.bind(1, name).bind(2, id);
        s.row();
    }
    Submitted submit(std::int64_t account, const std::string& board, std::int64_t score,
                     std::int64_t at) override {
        std::lock_guard lock(m_);
        // Takes the write lock at once, so the old best read below cannot be changed by another
        // connection before the new one is written.
        exec("BEGIN IMMEDIATE");
        try {
            Submitted r;
            bool had = false;
            std::int64_t old = 0;
            {
                // The inner block ends this statement before the writes start; its values are kept
                // in old and r.
                Stmt cur = stmt("SELECT score FROM bests WHERE board = ? AND account = ?");
                cur.bind(1, board).bind(2, account);
                had = cur.row();
                if (had) old = cur.i64(0);
                // Strictly lower: an equal score keeps the earlier time, and so the place among
                // ties.
                r.improved = !had || score < old;
                r.best = r.improved ? score : old;
            }
            if (r.improved) {
                // The account leaves the bucket of its old best and enters that of the new one.
                // With a width of 1000, going from 5200 to 4800 moves it from bucket 5 to bucket
                // 4; without this step it would be counted twice.
                if (had) {
                    Stmt dec = stmt("UPDATE buckets SET n = n - 1 WHERE board = ? AND bucket = ?");
                    dec.bind(1, board).bind(2, bucketOf(board, old));
                    dec.row();
                }
                Stmt inc = stmt(
                    "INSERT INTO buckets(board, bucket, n) VALUES(?1, ?2, 1)"
                    " ON CONFLICT(board, bucket) DO UPDATE SET n = n + 1");
                inc.bind(1, board).bind(2, bucketOf(board, score));
                inc.row();
                Stmt up = stmt(
                    "INSERT INTO bests(board, account, score, at_ms) VALUES(?1, ?2, ?3, ?4)"
                    " ON CONFLICT(board, account) DO UPDATE SET score = ?3, at_ms = ?4");
                up.bind(1, board).bind(2, account).bind(3, score).bind(4, at);
                up.row();
            }
            exec("COMMIT");
            return r;
        } catch (...) {
            // Called directly, not through exec(), which could throw and hide the error being
            // passed on. The statements above have been reset by then, as their scopes are left
            // before the handler runs.
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }
    std::optional<Entry> entry(std::int64_t account, const std::string& board) override {
        std::lock_guard lock(m_);
        Stmt s = stmt(
            "SELECT b.account, a.name, b.score, b.at_ms FROM bests b JOIN accounts a ON a.id = "
            "b.account"
            " WHERE b.board = ? AND b.account = ?");
        s.bind(1, board).bind(2, account);
        if (!s.row()) return std::nullopt;
        return Entry{s.i64(0), s.text(1), s.i64(2), s.i64(3), 0};
    }
    std::int64_t countBetter(const std::string& board, std::int64_t score) override {
        std::lock_guard lock(m_);
        return better(board, score);
    }
    // The first query reads downwards from e, so that LIMIT keeps the nearest entries, and is then
    // reversed; e follows as it was passed in, then the entries after it.
    std::vector<Entry> neighbours(const std::string& board, const Entry& e,
                                  std::int64_t n) override {
        std::lock_guard lock(m_);
        auto rows = [&](const char* sql) {
            Stmt s = stmt(sql);
            // The same five parameters serve both queries, which number them ?1 to ?5.
            s.bind(1, board).bind(2, e.score).bind(3, e.at).bind(4, e.account).bind(5, n);
            std::vector<Entry> out;
            while (s.row()) out.push_back({s.i64(0), s.text(1), s.i64(2), s.i64(3), 0});
            return out;
        };
        std::vector<Entry> out = rows(
            "SELECT b.account, a.name, b.score, b.at_ms FROM bests b JOIN accounts a ON a.id = "
            "b.account"
            " WHERE b.board = ?1 AND (b.score, b.at_ms, b.account) < (?2, ?3, ?4)"
            " ORDER BY b.score DESC, b.at_ms DESC, b.account DESC LIMIT ?5");
        std::reverse(out.begin(), out.end());
        out.push_back(e);
        for (auto& x : rows("SELECT b.account, a.name, b.score, b.at_ms FROM bests b JOIN accounts "
                            "a ON a.id = b.account"
                            " WHERE b.board = ?1 AND (b.score, b.at_ms, b.account) > (?2, ?3, ?4)"
                            " ORDER BY b.score, b.at_ms, b.account LIMIT ?5"))
            out.push_back(std::move(x));
        return out;
    }
    std::int64_t players(const std::string& board) override {
        std::lock_guard lock(m_);
        Stmt s =
            stmt("SELECT coalesce(sum(n), 0) FROM buckets WHERE board = ?");  // one row per bucket
        s.bind(1, board);
        // An aggregate without GROUP BY gives exactly one row, and coalesce makes it 0 for a board
        // without scores.
        s.row();
        return s.i64(0);
    }
    std::vector<Entry> list(const std::string& board, std::int64_t offset,
                            std::int64_t limit) override {
        std::lock_guard lock(m_);
        Stmt s = stmt(
            "SELECT b.account, a.name, b.score, b.at_ms FROM bests b JOIN accounts a ON a.id = "
            "b.account"
            " WHERE b.board = ? ORDER BY b.score, b.at_ms, b.account LIMIT ? OFFSET ?");
        s.bind(1, board).bind(2, limit).bind(3, offset);
        std::vector<Entry> out;
        while (s.row()) out.push_back({s.i64(0), s.text(1), s.i64(2), s.i64(3), 0});
        return out;
    }

private:
    // Adds the full buckets below to the rows of the score's own bucket that beat it. With a width
    // of 1000, a score of 3250 sums buckets up to 2 and counts the rows from 3000 to 3249. The two
    // statements differ in text, so both can be open at once.
    std::int64_t better(const std::string& board, std::int64_t score) {
        const std::int64_t b = bucketOf(board, score);
        Stmt below = stmt("SELECT coalesce(sum(n), 0) FROM buckets WHERE board = ? AND bucket < ?");
        below.bind(1, board).bind(2, b);
        below.row();
        Stmt within =
            stmt("SELECT count(*) FROM bests WHERE board = ? AND score >= ? AND score < ?");
        within.bind(1, board).bind(2, b * bucketWidth(board)).bind(3, score);
        within.row();
        return below.i64(0) + within.i64(0);
    }
    // Each query is prepared once (under the store's lock) and kept: a board
    // query runs several, and preparing costs as much as a small one runs.
    Stmt stmt(const char* sql) {
        auto it = statements_.find(sql);
        if (it == statements_.end()) {
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) !=
                SQLITE_OK)
                throw StoreError(sqlite3_errmsg(db_));
            // Reached only after a successful prepare, so a failed one leaves nothing in the
            // cache.
            it = statements_.emplace(sql, st).first;
        }
        return Stmt(db_, it->second);
    }
    void exec(const char* sql) {
        char* msg = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &msg) != SQLITE_OK) {
            std::string e = msg ? msg : "error";
            // SQLite allocated the message, so it is copied into e and then freed with SQLite's
            // own function.
            sqlite3_free(msg);
            throw StoreError(e);
        }
    }
    sqlite3* db_ = nullptr;
    std::mutex m_;
    // Owns the prepared statements until the destructor finalizes them.
    std::unordered_map<std::string, sqlite3_stmt*> statements_;
};

}  // namespace

// Default board query, built from the virtual calls of the store. Each call locks for itself, so
// this function must hold no lock of the store.
BoardView Store::view(const std::string& board, std::int64_t me, std::int64_t top,
                      std::int64_t around) {
    // One count per distinct score of the window; the caller's is known.
    auto ranked = [&](std::vector<Entry> v, const Entry& mine) {
        // Equal scores are neighbours in v, so a score is counted once and copied to its ties. If
        // the caller has 500 and rank 4, the window 400, 400, 500, 700 costs two counts: one for
        // the first 400 and one for 700.
        for (std::size_t i = 0; i < v.size(); ++i)
            v[i].rank = v[i].score == mine.score ? mine.rank
                        : i > 0 && v[i].score == v[i - 1].score
                            ? v[i - 1].rank
                            : 1 + countBetter(board, v[i].score);
        return v;
    };
    BoardView out;
    out.players = players(board);
    // From the first place down, a rank is one more than the place of the
    // first entry with that score: no count needed.
    out.top = list(board, 0, top);
    // Works only because the list starts at offset 0: scores 10, 10, 12 get ranks 1, 1, 3.
    for (std::size_t i = 0; i < out.top.size(); ++i)
        out.top[i].rank = i > 0 && out.top[i].score == out.top[i - 1].score
                              ? out.top[i - 1].rank
                              : static_cast<std::int64_t>(i) + 1;
    if (me > 0)
        if (auto mine = entry(me, board)) {
            // Set before neighbours() copies the entry into the window, and before ranked() hands
            // this rank to the caller's ties.
            mine->rank = 1 + countBetter(board, mine->score);
            out.around = ranked(neighbours(board, *mine, around), *mine);
            out.mine = std::move(mine);
        }
    return out;
}

std::unique_ptr<Store> openSqliteStore(const std::string& path) {
    return std::make_unique<SqliteStore>(path);
}

}  // namespace vlb
