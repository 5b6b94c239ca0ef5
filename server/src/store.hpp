#pragma once
// Storage of the leaderboard server: accounts (a display name and the
// SHA-256 of their secret) and the best score of each account on each
// board. Lower scores are better. Ranks: 1 + the number of accounts with a
// strictly better score (ties share a rank); lists order ties by the time
// the score was made, then by account.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vlb {

struct Account {
    std::int64_t id = 0;
    std::string name;
    std::string tokenHash;  // hex SHA-256 of the secret
};

struct Entry {
    std::int64_t account = 0;
    std::string name;
    std::int64_t score = 0;
    std::int64_t at = 0;  // ms since the epoch
    std::int64_t rank = 0;
};

// What a board query answers: ranks filled in.
struct BoardView {
    std::int64_t players = 0;
    std::vector<Entry> top;
    std::optional<Entry> mine;
    std::vector<Entry> around;  // the caller and its neighbours
};

struct Submitted {
    std::int64_t best = 0;
    bool improved = false;
};

struct StoreError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Ranks are counted from per-board score buckets (how many accounts have a
// best in each bucket) plus an index range within the caller's own bucket,
// so a rank costs about (buckets + the caller's bucket mates), not the
// board's size. A board's bucket width is fixed once it holds scores.
class Store {
public:
    virtual ~Store() = default;
    void setBucketWidths(std::map<std::string, std::int64_t> w) { widths_ = std::move(w); }
    std::int64_t bucketWidth(const std::string& board) const {
        auto it = widths_.find(board);
        return it == widths_.end() || it->second < 1 ? 1000 : it->second;
    }
    std::int64_t bucketOf(const std::string& board, std::int64_t score) const {
        const std::int64_t w = bucketWidth(board);
        return score >= 0 ? score / w : -((-score + w - 1) / w);
    }

    virtual std::int64_t createAccount(const std::string& name, const std::string& tokenHash) = 0;
    virtual std::optional<Account> account(std::int64_t id) = 0;
    virtual void rename(std::int64_t id, const std::string& name) = 0;
    // Keeps the lower of the stored best and `score`; durable on return.
    virtual Submitted submit(std::int64_t account, const std::string& board, std::int64_t score,
                             std::int64_t atMs) = 0;
    virtual std::optional<Entry> entry(std::int64_t account, const std::string& board) = 0;
    // Accounts with a strictly lower score.
    virtual std::int64_t countBetter(const std::string& board, std::int64_t score) = 0;
    // Up to n entries ordered just before `e` (score, then time, then
    // account), `e` itself and up to n just after it; found by key, not by
    // counting, so it costs the same anywhere on a board.
    virtual std::vector<Entry> neighbours(const std::string& board, const Entry& e,
                                          std::int64_t n) = 0;
    virtual std::int64_t players(const std::string& board) = 0;
    // Ordered entries from `offset` (rank not filled in).
    virtual std::vector<Entry> list(const std::string& board, std::int64_t offset,
                                    std::int64_t limit) = 0;

    // The first `top` entries and, for an account with a best (me > 0), its
    // row and `around` neighbours each side. Ties share a rank.
    virtual BoardView view(const std::string& board, std::int64_t me, std::int64_t top,
                           std::int64_t around);

private:
    std::map<std::string, std::int64_t> widths_;
};

// path: an SQLite file (WAL).
std::unique_ptr<Store> openSqliteStore(const std::string& path);
// conninfo: a libpq connection string; `connections` kept open.
std::unique_ptr<Store> openPostgresStore(const std::string& conninfo, int connections = 8);

}  // namespace vlb
