#pragma once
// The leaderboard client: reports each level's new best time and new
// fewest deaths to the platform's leaderboard service (one board per level
// and kind) and opens the leaderboard and achievements screens
// (zLeaderboardScreen, zAchievementsScreen). Long-lived like the progress
// store. Reports are fire-and-forget: sent only while signed in, never
// queued or retried; the high-score store stays the game's own record.
#include <array>
#include <cstdint>
#include <string>

#include "platform/component.hpp"
#include "platform/fields.hpp"
#include "platform/scene_instance.hpp"

namespace vl {
class LeaderboardService;
class Leaderboards;
}  // namespace vl

class LeaderBoardController : public vl::Component {
    VL_COMPONENT(LeaderBoardController)
public:
    static vl::SceneInstance<LeaderBoardController> instance;

    // The tables of GameInfo itself (the same arrays).
    static const std::array<std::string, 5>& C0_leaderboard_Deaths;
    static const std::array<std::string, 5>& C0_leaderboard_BestTime;
    static const std::array<std::string, 15>& C1_leaderboard_Deaths;
    static const std::array<std::string, 15>& C1_leaderboard_BestTime;

    // The screens' templates, opened over the current scene.
    vl::TemplateRef leaderboardScreen{"prefab_LeaderboardScreen"};
    vl::TemplateRef achievementsScreen{"prefab_AchievementsScreen"};

    void Awake() override;

    void LoginGameCenter();
    void OpenLeaderboards();
    void OpenAchivements();
    // _time: the new best time in whole seconds (sent in milliseconds).
    void ReportScore_BestTime(int _circleID, int _mapID, int _time);
    void ReportScore_Deaths(int _circleID, int _mapID, int _deaths);

    // The score a best time is sent as: seconds x 1000 in 32-bit signed
    // arithmetic (wrapping), widened with its sign.
    static std::int64_t timeScore(int seconds);

private:
    enum class Kind { BestTime, Deaths };
    void report(Kind kind, int circle, int map, std::int64_t score);
    // Tells the service which boards and achievements the game has.
    static void declare(vl::Leaderboards& lb);
};
