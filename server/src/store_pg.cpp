// The PostgreSQL store, for several server processes sharing one database.
// Submissions are one upsert that keeps the lower score, so concurrent
// servers never lose a better result. The index on (board, score, at,
// account) serves the ordered lists and the rank count.
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <pqxx/pqxx>
#include <type_traits>

#include "store.hpp"

namespace vlb {

namespace {

// The board query (PgStore::view), prepared on every connection. It is
// written so that the plan made without the parameters' values (which the
// database settles on after a few runs, saving the planning) is as good as
// one made for them: the lists are cut at constant bounds (kMaxTop,
// kMaxAround) before the parameters' limits, names are looked up per row by
// key (a join lets the planner scan every account), and each distinct score
// of the window is ranked once (MATERIALIZED).
constexpr std::int64_t kMaxTop = 100, kMaxAround = 25;  // the API's limits (api.cpp)
// kView spells these bounds out as LIMIT 100 and LIMIT 25. Raising a constant alone would let
// view() ask for more rows than the text can return, so the constants, this line and the text
// change together.
static_assert(kMaxTop == 100 && kMaxAround == 25, "the bounds written in kView");
// Parameters: $1 board, $2 caller, $3 top, $4 neighbours each side, $5 bucket width. The first
// column tells the parts apart: 0 is one row with the player total, 1 the top, 2 the caller's
// window. A caller without a best leaves "me" empty, so "before" and "after" compare with NULL and
// select nothing. "before" is read backwards from the caller; the last ORDER BY (part, score,
// time, account) puts it forwards again, and view() relies on that order.
constexpr const char* kView =
    "WITH me AS (SELECT account, score, at_ms FROM bests WHERE board = $1 AND account = $2),"
    " top AS (SELECT * FROM (SELECT account, score, at_ms FROM bests WHERE board = $1"
    "  ORDER BY score, at_ms, account LIMIT 100) t LIMIT $3),"
    " before AS (SELECT * FROM (SELECT account, score, at_ms FROM bests WHERE board = $1"
    "  AND (score, at_ms, account) < ((SELECT score FROM me), (SELECT at_ms FROM me), $2)"
    "  ORDER BY score DESC, at_ms DESC, account DESC LIMIT 25) b"
    "  ORDER BY score DESC, at_ms DESC, account DESC LIMIT $4),"
    " after AS (SELECT * FROM (SELECT account, score, at_ms FROM bests WHERE board = $1"
    "  AND (score, at_ms, account) > ((SELECT score FROM me), (SELECT at_ms FROM me), $2)"
    "  ORDER BY score, at_ms, account LIMIT 25) a ORDER BY score, at_ms, account LIMIT $4),"
    " win AS (SELECT * FROM before UNION ALL SELECT * FROM me UNION ALL SELECT * FROM after),"
    " scores AS (SELECT DISTINCT score, CASE WHEN score >= 0 THEN score / $5"
    "  ELSE -((-score + $5 - 1) / $5) END AS bucket FROM win),"
    " ranks AS MATERIALIZED (SELECT s.score, 1 + (SELECT coalesce(sum(n), 0) FROM buckets"
    "  WHERE board = $1 AND bucket < s.bucket)::BIGINT + (SELECT count(*) FROM bests"
    "  WHERE board = $1 AND score >= s.bucket * $5 AND score < s.score) AS rank FROM scores s)"
    " SELECT 0 AS part, 0::BIGINT, ''::TEXT, (SELECT coalesce(sum(n), 0) FROM buckets"
    "  WHERE board = $1)::BIGINT, 0::BIGINT, 0::BIGINT"
    " UNION ALL SELECT 1, t.account, (SELECT name FROM accounts WHERE id = t.account),"
    "  t.score, t.at_ms, 0 FROM top t"
    " UNION ALL SELECT 2, w.account, (SELECT name FROM accounts WHERE id = w.account),"
    "  w.score, w.at_ms, r.rank FROM win w JOIN ranks r ON r.score = w.score"
    " ORDER BY 1, 4, 5, 2";

// Public methods borrow a connection from the pool through run() (a transaction) or read() (a
// single statement) and pass a callback that does the SQL. A callback must not call another public
// method: that would take a second connection while holding the first, and with a pool of one it
// would wait for ever. Shared steps such as better() therefore take the open transaction as an
// argument.
class PgStore : public Store {
public:
    PgStore(const std::string& conninfo, int n) {
        try {
            // At least one connection is opened, whatever n says: pool_[0] is used next, and
            // take() would wait for ever on a pool that never had any.
            for (int i = 0; i < (n < 1 ? 1 : n); ++i)
                pool_.push_back(std::make_unique<pqxx::connection>(conninfo));
            pqxx::work w(*pool_[0]);
            // Servers may start together: the schema is made under a lock.
            w.exec("SELECT pg_advisory_xact_lock(727274)");
            w.exec(
                "CREATE TABLE IF NOT EXISTS accounts(id BIGSERIAL PRIMARY KEY, name TEXT NOT NULL,"
                " token_hash TEXT NOT NULL, created_at TIMESTAMPTZ NOT NULL DEFAULT now());"
                "CREATE TABLE IF NOT EXISTS bests(board TEXT NOT NULL, account BIGINT NOT NULL "
                "REFERENCES accounts(id),"
                " score BIGINT NOT NULL, at_ms BIGINT NOT NULL, PRIMARY KEY(board, account));"
                "CREATE INDEX IF NOT EXISTS bests_rank ON bests(board, score, at_ms, account);"
                "CREATE TABLE IF NOT EXISTS buckets(board TEXT NOT NULL, bucket BIGINT NOT NULL, n "
                "BIGINT NOT NULL,"
                " PRIMARY KEY(board, bucket));");
            // Ends the transaction and with it the advisory lock. It has to come before the
            // prepare calls, since the other connections see the new tables only once they are
            // committed.
            w.commit();
            // A prepared statement belongs to one session, so each pooled connection needs its
            // own.
            for (auto& c : pool_) c->prepare("view", kView);
        } catch (const std::exception& e) {
            throw StoreError(std::string("PostgreSQL: ") + e.what());
        }
    }

    // RETURNING hands back the generated id in the same statement, so no second query is needed.
    std::int64_t createAccount(const std::string& name, const std::string& tokenHash) override {
        return run([&](pqxx::work& w) {
            return w
                .exec_params1("INSERT INTO accounts(name, token_hash) VALUES($1, $2) RETURNING id",
                              name, tokenHash)[0]
                .as<std::int64_t>();
        });
    }
    std::optional<Account> account(std::int64_t id) override {
        // The return type is written out because the two returns, nullopt and an Account, have
        // different types and could not be deduced.
        return read([&](pqxx::transaction_base& w) -> std::optional<Account> {
            auto r = w.exec_params("SELECT id, name, token_hash FROM accounts WHERE id = $1", id);
            if (r.empty()) return std::nullopt;
            return Account{r[0][0].as<std::int64_t>(), r[0][1].as<std::string>(),
                           r[0][2].as<std::string>()};
        });
    }
    void rename(std::int64_t id, const std::string& name) override {
        run([&](pqxx::work& w) {
            w.exec_params("UPDATE accounts SET name = $1 WHERE id = $2", name, id);
            // run() stores the callback's result in a variable, so the callback has to return
            // something. An id that matches no account changes nothing and raises no error.
            return 0;
        });
    }
    // The best and the bucket counts change in one transaction, so a failure half way leaves
    // neither changed. Example with a width of 1000: a best of 12300 improved to 11900 takes one
    // from bucket 12 and adds one to bucket 11; improved to 12100 it takes one from bucket 12 and
    // puts it back.
    Submitted submit(std::int64_t account, const std::string& board, std::int64_t score,
                     std::int64_t at) override {
        return run([&](pqxx::work& w) {
            // The old best is read under its row lock (FOR UPDATE), so two
            // servers improving one account's best move its bucket once each.
            auto old = w.exec_params(
                "SELECT score FROM bests WHERE board = $1 AND account = $2 FOR UPDATE", board,
                account);
            // The WHERE makes the upsert return a row only for a first score or a strictly lower
            // one. An equal score changes nothing, so the earlier time stays and with it the place
            // among ties.
            auto r = w.exec_params(
                "INSERT INTO bests(board, account, score, at_ms) VALUES($1, $2, $3, $4)"
                " ON CONFLICT(board, account) DO UPDATE SET score = EXCLUDED.score,"
                " at_ms = EXCLUDED.at_ms WHERE bests.score > EXCLUDED.score RETURNING score",
                board, account, score, at);
            // No row means the stored best stands; it is read again to be reported, and the
            // buckets are left alone.
            if (r.empty()) {
                auto cur = w.exec_params1(
                    "SELECT score FROM bests WHERE board = $1 AND account = $2", board, account);
                return Submitted{cur[0].as<std::int64_t>(), false};
            }
            // A first score has no old bucket to leave.
            if (!old.empty())
                w.exec_params("UPDATE buckets SET n = n - 1 WHERE board = $1 AND bucket = $2",
                              board, bucketOf(board, old[0][0].as<std::int64_t>()));
            // The first score in a bucket creates its row; later ones add to it.
            w.exec_params(
                "INSERT INTO buckets(board, bucket, n) VALUES($1, $2, 1)"
                " ON CONFLICT(board, bucket) DO UPDATE SET n = buckets.n + 1",
                board, bucketOf(board, score));
            return Submitted{r[0][0].as<std::int64_t>(), true};
        });
    }
    // The rank is left at 0; nothing is counted here.
    std::optional<Entry> entry(std::int64_t account, const std::string& board) override {
        return run([&](pqxx::work& w) -> std::optional<Entry> {
            auto r = w.exec_params(
                "SELECT b.account, a.name, b.score, b.at_ms FROM bests b JOIN accounts a ON a.id = "
                "b.account"
                " WHERE b.board = $1 AND b.account = $2",
                board, account);
            if (r.empty()) return std::nullopt;
            return Entry{r[0][0].as<std::int64_t>(), r[0][1].as<std::string>(),
                         r[0][2].as<std::int64_t>(), r[0][3].as<std::int64_t>(), 0};
        });
    }
    // The whole board query in one statement, so one round trip to the
    // database: the players, the top, the caller's row with its neighbours
    // (found by key from the caller's row), and a rank per distinct score of
    // the window (the buckets below it plus its own bucket's better rows).
    // Ranks of the top come from their places.
    BoardView view(const std::string& board, std::int64_t me, std::int64_t top,
                   std::int64_t around) override {
        return read([&](pqxx::transaction_base& w) {
            BoardView out;
            // The clamps keep the limits within the bounds in kView, and at 0 or more, as
            // PostgreSQL refuses a negative LIMIT.
            for (const auto& row : w.exec_prepared(
                     "view", board, me, std::clamp<std::int64_t>(top, 0, kMaxTop),
                     std::clamp<std::int64_t>(around, 0, kMaxAround), bucketWidth(board))) {
                const int part = row[0].as<int>();
                if (part == 0) {
                    out.players = row[3].as<std::int64_t>();
                    continue;
                }
                Entry e{row[1].as<std::int64_t>(), row[2].as<std::string>(),
                        row[3].as<std::int64_t>(), row[4].as<std::int64_t>(),
                        row[5].as<std::int64_t>()};
                if (part == 1) {
                    // Rows of the top come in score order, so the number already stored gives the
                    // place. Scores 10, 10, 12 get ranks 1, 1, 3: the second copies the first, the
                    // third has two entries ahead of it.
                    const std::size_t i = out.top.size();
                    e.rank = i > 0 && e.score == out.top[i - 1].score
                                 ? out.top[i - 1].rank
                                 : static_cast<std::int64_t>(i) + 1;
                    out.top.push_back(std::move(e));
                } else {
                    // Copied, not moved: the same entry also goes into the window on the next
                    // line.
                    if (e.account == me) out.mine = e;
                    out.around.push_back(std::move(e));
                }
            }
            if (!out.mine) out.around.clear();
            return out;
        });
    }
    std::int64_t countBetter(const std::string& board, std::int64_t score) override {
        return run([&](pqxx::work& w) { return better(w, board, score); });
    }
    // Two range reads outwards from e, joined in ascending order. With n = 2 and scores 10, 20,
    // 30, 40 (e), 50, the first gives 30, 20, which is reversed to 20, 30; then come e and 50.
    // Near an end of the board a side is simply shorter.
    std::vector<Entry> neighbours(const std::string& board, const Entry& e,
                                  std::int64_t n) override {
        return run([&](pqxx::work& w) {
            auto rows = [&](const char* sql) {
                std::vector<Entry> out;
                // Both queries number their parameters alike: board, then the key of e (score,
                // time, account), then the limit.
                for (const auto& row : w.exec_params(sql, board, e.score, e.at, e.account, n))
                    out.push_back({row[0].as<std::int64_t>(), row[1].as<std::string>(),
                                   row[2].as<std::int64_t>(), row[3].as<std::int64_t>(), 0});
                return out;
            };
            std::vector<Entry> out = rows(
                "SELECT b.account, a.name, b.score, b.at_ms FROM bests b JOIN accounts a ON a.id = "
                "b.account"
                " WHERE b.board = $1 AND (b.score, b.at_ms, b.account) < ($2, $3, $4)"
                " ORDER BY b.score DESC, b.at_ms DESC, b.account DESC LIMIT $5");
            std::reverse(out.begin(), out.end());
            // e is added as the caller passed it, not read again, so a rank set on it survives
            // while the other entries have 0.
            out.push_back(e);
            for (auto& x :
                 rows("SELECT b.account, a.name, b.score, b.at_ms FROM bests b JOIN accounts a ON "
                      "a.id = b.account"
                      " WHERE b.board = $1 AND (b.score, b.at_ms, b.account) > ($2, $3, $4)"
                      " ORDER BY b.score, b.at_ms, b.account LIMIT $5"))
                out.push_back(std::move(x));
            return out;
        });
    }
    // Adds up the buckets instead of counting the rows of bests. The sum over no rows is NULL,
    // hence coalesce for an empty board, and the sum of BIGINTs is NUMERIC, hence the cast.
    std::int64_t players(const std::string& board) override {
        return run([&](pqxx::work& w) {
            return w
                .exec_params1("SELECT coalesce(sum(n), 0)::BIGINT FROM buckets WHERE board = $1",
                              board)[0]
                .as<std::int64_t>();
        });
    }
    // Score, time and account together give a total order, so ties keep their places from one page
    // to the next.
    std::vector<Entry> list(const std::string& board, std::int64_t offset,
                            std::int64_t limit) override {
        return run([&](pqxx::work& w) {
            std::vector<Entry> out;
            for (const auto& row : w.exec_params(
                     "SELECT b.account, a.name, b.score, b.at_ms FROM bests b JOIN accounts a ON "
                     "a.id = b.account"
                     " WHERE b.board = $1 ORDER BY b.score, b.at_ms, b.account LIMIT $2 OFFSET $3",
                     board, limit, offset))
                out.push_back({row[0].as<std::int64_t>(), row[1].as<std::string>(),
                               row[2].as<std::int64_t>(), row[3].as<std::int64_t>(), 0});
            return out;
        });
    }

private:
    // Whole buckets below the score's own are summed, and only the rest is counted row by row.
    // With a width of 1000 and a score of 12345: the buckets under 12, plus the rows from 12000 to
    // 12344. Bucket numbers round down for negative scores too (-1 is in bucket -1, which starts
    // at -1000), so b times the width is the lower edge in either case.
    std::int64_t better(pqxx::work& w, const std::string& board, std::int64_t score) {
        const std::int64_t b = bucketOf(board, score);
        const auto r = w.exec_params1(
            "SELECT (SELECT coalesce(sum(n), 0) FROM buckets WHERE board = $1 AND bucket < "
            "$2)::BIGINT +"
            " (SELECT count(*) FROM bests WHERE board = $1 AND score >= $3 AND score < $4)",
            board, b, b * bucketWidth(board), score);
        return r[0].as<std::int64_t>();
    }
    // Blocks while all connections are in use, until a Back returns one. The connection leaves the
    // vector, so no other thread can reach it meanwhile.
    std::unique_ptr<pqxx::connection> take() {
        std::unique_lock lock(m_);
        cv_.wait(lock, [this] { return !pool_.empty(); });
        auto c = std::move(pool_.back());
        pool_.pop_back();
        return c;
    }
    // Puts a connection taken from the pool back.
    struct Back {
        PgStore* s;
        // Refers to the local variable in run() or read(), so a Back must be declared after it and
        // be destroyed before it.
        std::unique_ptr<pqxx::connection>& c;
        // Runs on a normal return and on a throw alike, so a failed query does not shrink the
        // pool. One connection comes back, so waking one waiter is enough.
        ~Back() {
            std::lock_guard lock(s->m_);
            s->pool_.push_back(std::move(c));
            s->cv_.notify_one();
        }
    };
    // Takes a connection, runs f in a transaction and commits; the result reaches the caller only
    // if the commit succeeds. When f throws, the transaction object is destroyed uncommitted,
    // which rolls it back. It is declared inside the try block, after Back, so it is gone before
    // the connection returns to the pool. Lost connections and SQL errors become StoreError;
    // exceptions of other types pass through unchanged.
    template <class F>
    auto run(F&& f) -> std::invoke_result_t<F, pqxx::work&> {
        auto c = take();
        Back back{this, c};
        try {
            pqxx::work w(*c);
            auto r = f(w);
            w.commit();
            return r;
        } catch (const pqxx::broken_connection& e) {
            throw StoreError(std::string("PostgreSQL connection lost: ") + e.what());
        } catch (const pqxx::sql_error& e) {
            throw StoreError(std::string("PostgreSQL: ") + e.what());
        }
    }

    // One statement on a pooled connection, without BEGIN and COMMIT around
    // it (a statement reads one snapshot by itself).
    template <class F>
    auto read(F&& f) -> std::invoke_result_t<F, pqxx::transaction_base&> {
        auto c = take();
        Back back{this, c};
        try {
            // Each statement stands alone here, so a callback that needs several consistent with
            // each other belongs in run().
            pqxx::nontransaction w(*c);
            return f(w);
        } catch (const pqxx::broken_connection& e) {
            throw StoreError(std::string("PostgreSQL connection lost: ") + e.what());
        } catch (const pqxx::sql_error& e) {
            throw StoreError(std::string("PostgreSQL: ") + e.what());
        }
    }

    std::mutex m_;
    // Signalled when a connection returns to pool_.
    std::condition_variable cv_;
    // The idle connections only, guarded by m_; those in use are owned by the run() or read() that
    // took them.
    std::vector<std::unique_ptr<pqxx::connection>> pool_;
};

}  // namespace

// The connections are opened here, not on first use, so a wrong connection string shows at once as
// a StoreError.
std::unique_ptr<Store> openPostgresStore(const std::string& conninfo, int connections) {
    return std::make_unique<PgStore>(conninfo, connections);
}

}  // namespace vlb
