#pragma once
// The HTTP API of the leaderboard server (see server/README.md).
#include <httplib.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "store.hpp"

namespace vlb {

struct BoardRule {
    std::int64_t min = 0;
    std::int64_t max = 0;
    std::int64_t bucket = 1000;  // width of a rank-count bucket (see Store)
};

struct Config {
    std::map<std::string, BoardRule> boards;  // empty: the game's default boards
    double reportsPerMinute = 60;             // per account, with a burst of the same size
    double registrationsPerMinute = 10;       // per client address
    std::size_t maxBody = 4096;               // bytes
    int threads = 8;
    // Web pages that may call the API from a browser (CORS): exact origins
    // ("https://play.example.org"), or "*" for any. Empty: none.
    std::vector<std::string> allowOrigins;
};

// Why `origin` cannot be an --allow-origin value, or "" when it can: a
// scheme, a lower-case host and an optional port, as browsers send it in
// their Origin header (no path, no default port), or "*".
std::string originProblem(const std::string& origin);

// The game's boards: five levels of circle 0 and fifteen of circle 1, a
// best-time board ("_bt", milliseconds, at least one second, at most a
// day, 100 ms rank buckets) and a deaths board ("_d", 0 to 100000) each.
std::map<std::string, BoardRule> defaultBoards();
// Reads [{"id": ..., "min": ..., "max": ...}, ...]; throws with the reason.
std::map<std::string, BoardRule> readBoards(const std::string& jsonText);

class Api {
public:
    Api(std::unique_ptr<Store> store, Config config);
    ~Api();
    // Binds (port 0: any free port) and returns the port, or -1.
    int bind(const std::string& host, int port);
    void serve();  // blocks until stop()
    void stop();
    httplib::Server& http() { return http_; }

private:
    struct Bucket {
        double tokens;
        std::chrono::steady_clock::time_point last;
    };
    bool allow(std::map<std::string, Bucket>& buckets, const std::string& key, double perMinute);
    // The account of a valid "Authorization: Bearer <id>.<secret>", or 0.
    std::int64_t authenticate(const httplib::Request& req);
    // The Access-Control-Allow-Origin value for this request's Origin, or "".
    std::string allowedOrigin(const httplib::Request& req) const;
    void routes();

    std::unique_ptr<Store> store_;
    Config config_;
    httplib::Server http_;
    std::mutex rateMutex_;
    std::map<std::string, Bucket> reportBuckets_;
    std::map<std::string, Bucket> registerBuckets_;
};

}  // namespace vlb
