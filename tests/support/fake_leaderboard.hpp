#pragma once
// A leaderboard service that records every call and answers on the next
// frame (through the subsystem, as the real ones do).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/leaderboard.hpp"

namespace vltest {

class FakeLeaderboard : public vl::LeaderboardService {
public:
    struct Report {
        std::string board;
        std::int64_t score;
        bool ranked;
    };
    explicit FakeLeaderboard(vl::Engine& e) : engine_(e) {}

    std::string name() const override { return "fake"; }
    bool isAuthenticated() const override { return signedIn; }
    void authenticate(std::function<void(bool)> done) override {
        ++authentications;
        const bool ok = answer;
        engine_.subsystem<vl::Leaderboards>()->post([this, done, ok] {
            if (ok) signedIn = true;
            if (done) done(ok);
        });
    }
    void reportScore(const std::string& board, std::int64_t score, bool ranked,
                     std::function<void(bool)> done) override {
        reports.push_back({board, score, ranked});
        const bool ok = answer;
        engine_.subsystem<vl::Leaderboards>()->post([done, ok] {
            if (done) done(ok);
        });
    }

    bool signedIn = true;
    bool answer = true;  // what requests answer
    int authentications = 0;
    std::vector<Report> reports;

private:
    vl::Engine& engine_;
};

// Installs a fake into the engine's leaderboard subsystem.
inline FakeLeaderboard& installFake(vl::Engine& e) {
    auto fake = std::make_unique<FakeLeaderboard>(e);
    FakeLeaderboard& ref = *fake;
    e.subsystem<vl::Leaderboards>()->setService(std::move(fake));
    return ref;
}

}  // namespace vltest
