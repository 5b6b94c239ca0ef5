#include "platform/leaderboard_online.hpp"

namespace vl {

std::unique_ptr<LeaderboardService> makeOnlineLeaderboard(Engine& engine, const std::string& url) {
    engine.log.warn("Leaderboards: no online client for " + url + "; using the embedded service");
    return nullptr;
}

}  // namespace vl
