#pragma once
// The leaderboard and achievement service: a signed-in flag, sign-in with a
// result callback, reporting a 64-bit score to a board with a result
// callback, and what the game's screens show (this device's bests, the
// world board around the player, why world ranks are missing, the
// achievements the boards earn).
//
// Every callback runs on the game thread, at the start of a frame, in the
// order the requests were made. A callback still pending when the scene
// changes is dropped (its request may still reach the service); a caller
// never hears about a request from a scene that is gone. The service itself
// still takes what a sign-in brought (the account the server made).
//
// Two services, chosen when the subsystem is first used, from the engine
// setting "leaderboard" (a server address; empty: embedded):
//  - embedded: the device's own boards, kept in an SQLite database in the
//    data directory (in memory without one): every report, the best per
//    board and the history of bests with their dates. Always signed in.
//  - online (src/platform/leaderboard_online.*): the same local boards,
//    plus a leaderboard server over HTTP(S) for the world ranks.
//
// Lower scores are better on every board (times in milliseconds, deaths).
// The game declares its boards (labels, kinds, the physical minimum of a
// time) and the achievements derived from them, and draws the screens
// itself; this side holds no player-facing text.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine.hpp"

struct sqlite3;

namespace vl {

enum class BoardKind { Time, Count };

struct BoardInfo {
    std::string id;     // e.g. "c0_l3_bt"
    std::string label;  // the row's label on the screen, e.g. "0-3"
    BoardKind kind = BoardKind::Time;
    std::int64_t minScore = 0;  // a plausible score is at least this
};

// Achieved when every condition's board holds a best of at most maxScore.
struct AchievementInfo {
    std::string id;
    std::string title;
    std::string description;
    struct Condition {
        std::string board;
        std::int64_t maxScore;
    };
    std::vector<Condition> conditions;
};

// One stored best of this device.
struct LocalBest {
    std::string board;
    std::int64_t score = 0;
    std::string at;      // UTC, ISO 8601
    bool ranked = true;  // false: made in test mode or with a development key
};

// A row of a world board.
struct WorldEntry {
    std::int64_t rank = 0;  // 1-based; ties share a rank
    std::string name;
    std::int64_t score = 0;
    bool me = false;
};

// Where the world ranks stand, for the game to explain their absence.
enum class WorldStatus {
    LocalOnly,  // a service with no world boards
    NoServer,   // the embedded service: no server configured
    SignedOut,  // online, not signed in yet
    Offline,    // online, the server did not answer
    SignedIn,   // online and answering (playerName() is the display name)
};

struct WorldBoard {
    std::vector<WorldEntry> top;     // the first 10
    std::vector<WorldEntry> around;  // the caller and its neighbours
    std::optional<WorldEntry> mine;  // the caller's own row
    std::int64_t players = 0;
};

// The device's own boards in SQLite.
class LocalBoards {
public:
    // An empty path: an in-memory database.
    explicit LocalBoards(const std::string& path, Log* log = nullptr);
    ~LocalBoards();
    LocalBoards(const LocalBoards&) = delete;
    LocalBoards& operator=(const LocalBoards&) = delete;

    bool ok() const { return db_ != nullptr; }
    // Keeps the report; returns whether it is a new best of the board.
    bool record(const std::string& board, std::int64_t score, bool ranked,
                const std::string& note = {});
    std::optional<LocalBest> best(const std::string& board) const;
    std::vector<LocalBest> history(const std::string& board) const;  // oldest first
    std::int64_t reportCount(const std::string& board = {}) const;

private:
    void exec(const char* sql);
    ::sqlite3* db_ = nullptr;
    Log* log_ = nullptr;
};

class LeaderboardService {
public:
    virtual ~LeaderboardService() = default;
    virtual std::string name() const = 0;
    virtual bool isAuthenticated() const = 0;
    virtual void authenticate(std::function<void(bool)> done) = 0;
    // `ranked` false: the run used test mode or a development key; an
    // online service does not send it, the local boards keep it marked.
    virtual void reportScore(const std::string& board, std::int64_t score, bool ranked,
                             std::function<void(bool)> done) = 0;
    // The device's own boards, when the service keeps them.
    virtual LocalBoards* local() { return nullptr; }
    // The world board as the server sees it; nullopt in `done` when there
    // is none (offline, signed out, failed); worldStatus() says why not.
    virtual void fetchWorld(const std::string& board,
                            std::function<void(std::optional<WorldBoard>)> done);
    virtual WorldStatus worldStatus() const { return WorldStatus::LocalOnly; }
    // The player's display name on the server (empty without one).
    virtual std::string playerName() const { return {}; }
    // Called by the subsystem.
    virtual void beginFrame(Engine&) {}
    virtual void sceneUnloading(Engine&) {}
    virtual void dump(json&) const {}
};

class Leaderboards : public Subsystem {
public:
    explicit Leaderboards(Engine& engine);
    ~Leaderboards() override;

    // The service in force (made from the settings on first use).
    LeaderboardService& service();
    void setService(std::unique_ptr<LeaderboardService> s);

    void declareBoards(std::vector<BoardInfo> boards) { boards_ = std::move(boards); }
    void declareAchievements(std::vector<AchievementInfo> a) { achievements_ = std::move(a); }
    const std::vector<BoardInfo>& boards() const { return boards_; }
    const std::vector<AchievementInfo>& achievements() const { return achievements_; }
    const BoardInfo* board(const std::string& id) const;
    // What a generated display name starts with (four random digits follow).
    void declareNamePrefix(std::string prefix) { namePrefix_ = std::move(prefix); }
    const std::string& namePrefix() const { return namePrefix_; }
    // Which achievements the local boards satisfy (same order as declared).
    std::vector<bool> achievementStates();

    // The current scene's run stops counting for the world boards (test mode,
    // a development key); cleared when the scene changes.
    void markRunUnranked(const std::string& why);
    bool runRanked() const { return unrankedWhy_.empty(); }
    const std::string& unrankedWhy() const { return unrankedWhy_; }

    // A callback to run at the start of the next frame, dropped if the scene
    // changes first (services use it to answer on the game thread).
    void post(std::function<void()> fn);

    void beginFrame(Engine&) override;
    void sceneUnloading(Engine&) override;
    void dumpState(json&) const override;

private:
    Engine& engine_;
    std::unique_ptr<LeaderboardService> service_;
    std::vector<BoardInfo> boards_;
    std::vector<AchievementInfo> achievements_;
    std::string unrankedWhy_;
    std::string namePrefix_ = "player";
    std::vector<std::function<void()>> posted_;
};

// The embedded service: local boards only, always signed in.
class EmbeddedLeaderboard : public LeaderboardService {
public:
    EmbeddedLeaderboard(Engine& engine, const std::string& dbPath);
    std::string name() const override { return "embedded"; }
    bool isAuthenticated() const override { return true; }
    void authenticate(std::function<void(bool)> done) override;
    void reportScore(const std::string& board, std::int64_t score, bool ranked,
                     std::function<void(bool)> done) override;
    LocalBoards* local() override { return &boards_; }
    WorldStatus worldStatus() const override { return WorldStatus::NoServer; }
    void dump(json&) const override;

private:
    Engine& engine_;
    LocalBoards boards_;
};

// The local boards' file in a data directory.
std::string localBoardsPath(const Engine& engine);

}  // namespace vl
