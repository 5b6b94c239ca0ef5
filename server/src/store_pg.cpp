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

class PgStore : public Store {
public:
    PgStore(const std::string& conninfo, int n) {
        try {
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
            w.commit();
        } catch (const std::exception& e) {
            throw StoreError(std::string("PostgreSQL: ") + e.what());
        }
    }

    std::int64_t createAccount(const std::string& name, const std::string& tokenHash) override {
        return run([&](pqxx::work& w) {
            return w
                .exec_params1("INSERT INTO accounts(name, token_hash) VALUES($1, $2) RETURNING id",
                              name, tokenHash)[0]
                .as<std::int64_t>();
        });
    }
    std::optional<Account> account(std::int64_t id) override {
        return run([&](pqxx::work& w) -> std::optional<Account> {
            auto r = w.exec_params("SELECT id, name, token_hash FROM accounts WHERE id = $1", id);
            if (r.empty()) return std::nullopt;
            return Account{r[0][0].as<std::int64_t>(), r[0][1].as<std::string>(),
                           r[0][2].as<std::string>()};
        });
    }
    void rename(std::int64_t id, const std::string& name) override {
        run([&](pqxx::work& w) {
            w.exec_params("UPDATE accounts SET name = $1 WHERE id = $2", name, id);
            return 0;
        });
    }
    Submitted submit(std::int64_t account, const std::string& board, std::int64_t score,
                     std::int64_t at) override {
        return run([&](pqxx::work& w) {
            // The old best is read under its row lock (FOR UPDATE), so two
            // servers improving one account's best move its bucket once each.
            auto old = w.exec_params(
                "SELECT score FROM bests WHERE board = $1 AND account = $2 FOR UPDATE", board,
                account);
            auto r = w.exec_params(
                "INSERT INTO bests(board, account, score, at_ms) VALUES($1, $2, $3, $4)"
                " ON CONFLICT(board, account) DO UPDATE SET score = EXCLUDED.score,"
                " at_ms = EXCLUDED.at_ms WHERE bests.score > EXCLUDED.score RETURNING score",
                board, account, score, at);
            if (r.empty()) {
                auto cur = w.exec_params1(
                    "SELECT score FROM bests WHERE board = $1 AND account = $2", board, account);
                return Submitted{cur[0].as<std::int64_t>(), false};
            }
            if (!old.empty())
                w.exec_params("UPDATE buckets SET n = n - 1 WHERE board = $1 AND bucket = $2",
                              board, bucketOf(board, old[0][0].as<std::int64_t>()));
            w.exec_params(
                "INSERT INTO buckets(board, bucket, n) VALUES($1, $2, 1)"
                " ON CONFLICT(board, bucket) DO UPDATE SET n = buckets.n + 1",
                board, bucketOf(board, score));
            return Submitted{r[0][0].as<std::int64_t>(), true};
        });
    }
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
    BoardView view(const std::string& board, std::int64_t me, std::int64_t top,
                   std::int64_t around) override {
        // Every read of the query in one transaction: one round of BEGIN and
        // COMMIT instead of one per read.
        return run([&](pqxx::work& w) {
            struct Scope {
                pqxx::work* prev;
                explicit Scope(pqxx::work& w) : prev(current_) { current_ = &w; }
                ~Scope() { current_ = prev; }
            } scope(w);
            return Store::view(board, me, top, around);
        });
    }
    std::int64_t countBetter(const std::string& board, std::int64_t score) override {
        return run([&](pqxx::work& w) { return better(w, board, score); });
    }
    std::vector<Entry> neighbours(const std::string& board, const Entry& e,
                                  std::int64_t n) override {
        return run([&](pqxx::work& w) {
            auto rows = [&](const char* sql) {
                std::vector<Entry> out;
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
    std::int64_t players(const std::string& board) override {
        return run([&](pqxx::work& w) {
            return w
                .exec_params1("SELECT coalesce(sum(n), 0)::BIGINT FROM buckets WHERE board = $1",
                              board)[0]
                .as<std::int64_t>();
        });
    }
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
    std::int64_t better(pqxx::work& w, const std::string& board, std::int64_t score) {
        const std::int64_t b = bucketOf(board, score);
        const auto r = w.exec_params1(
            "SELECT (SELECT coalesce(sum(n), 0) FROM buckets WHERE board = $1 AND bucket < "
            "$2)::BIGINT +"
            " (SELECT count(*) FROM bests WHERE board = $1 AND score >= $3 AND score < $4)",
            board, b, b * bucketWidth(board), score);
        return r[0].as<std::int64_t>();
    }
    template <class F>
    auto run(F&& f) -> std::invoke_result_t<F, pqxx::work&> {
        if (current_) return f(*current_);  // inside view()
        std::unique_ptr<pqxx::connection> c;
        {
            std::unique_lock lock(m_);
            cv_.wait(lock, [this] { return !pool_.empty(); });
            c = std::move(pool_.back());
            pool_.pop_back();
        }
        struct Back {
            PgStore* s;
            std::unique_ptr<pqxx::connection>& c;
            ~Back() {
                std::lock_guard lock(s->m_);
                s->pool_.push_back(std::move(c));
                s->cv_.notify_one();
            }
        } back{this, c};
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

    static thread_local pqxx::work* current_;
    std::mutex m_;
    std::condition_variable cv_;
    std::vector<std::unique_ptr<pqxx::connection>> pool_;
};

thread_local pqxx::work* PgStore::current_ = nullptr;

}  // namespace

std::unique_ptr<Store> openPostgresStore(const std::string& conninfo, int connections) {
    return std::make_unique<PgStore>(conninfo, connections);
}

}  // namespace vlb
