#pragma once
// The online leaderboard client: the device's local boards plus a
// leaderboard server over HTTP(S) (see server/README.md for its API).
#include <memory>
#include <string>

#include "platform/leaderboard.hpp"

namespace vl {

// nullptr (with a log line) when the address is not usable.
std::unique_ptr<LeaderboardService> makeOnlineLeaderboard(Engine& engine, const std::string& url);

}  // namespace vl
