/*
 * Declares the game's boards and achievements to the leaderboard subsystem, sends scores to them
 * and opens the two overlay screens. Awake claims the long-lived instance and then declares
 * everything built from the GameInfo tables. Later calls look the subsystem up afresh and give up
 * quietly when it is absent. Both public report methods go through one private method, which needs
 * a signed-in service and turns circle and level into a board identifier. Sign-in is asynchronous,
 * and its callback does nothing but log.
 */
#include "progress/LeaderBoardController.hpp"

#include <climits>
#include <cstdint>
#include <vector>

#include "platform/engine.hpp"
#include "platform/leaderboard.hpp"
#include "progress/GameInfo.hpp"
#include "progress/leaderboard_screens.hpp"

vl::SceneInstance<LeaderBoardController> LeaderBoardController::instance;

// Binding a reference does not read the array, so it does not matter which of the two files has
// its statics initialised first.
const std::array<std::string, 5>& LeaderBoardController::C0_leaderboard_Deaths =
    GameInfo::C0_leaderboard_Deaths;
const std::array<std::string, 5>& LeaderBoardController::C0_leaderboard_BestTime =
    GameInfo::C0_leaderboard_BestTime;
const std::array<std::string, 15>& LeaderBoardController::C1_leaderboard_Deaths =
    GameInfo::C1_leaderboard_Deaths;
const std::array<std::string, 15>& LeaderBoardController::C1_leaderboard_BestTime =
    GameInfo::C1_leaderboard_BestTime;

void LeaderBoardController::describe(vl::Fields<LeaderBoardController>& f) {
    f.field("leaderboardScreen", &LeaderBoardController::leaderboardScreen)
        .field("achievementsScreen", &LeaderBoardController::achievementsScreen)
        .op("LoginGameCenter", &LeaderBoardController::LoginGameCenter)
        .op("OpenLeaderboards", &LeaderBoardController::OpenLeaderboards)
        .op("OpenAchivements", &LeaderBoardController::OpenAchivements);
}
VL_REGISTER(LeaderBoardController)

namespace {

// May be null when the engine has no such subsystem, so callers test the result before use.
vl::Leaderboards* boards() { return vl::engine().subsystem<vl::Leaderboards>(); }

// No time of a level is shorter than this: the soul climbs at a few units a
// second and no level's win area is within a second of its start.
constexpr std::int64_t kShortestTimeMs = 1000;

}  // namespace

void LeaderBoardController::Awake() {
    // The early return keeps a duplicate component from declaring the boards a second time.
    if (!instance.claimLongLived(this)) return;  // a later copy goes at the end of the frame
    if (vl::Leaderboards* lb = boards()) declare(*lb);
}

void LeaderBoardController::declare(vl::Leaderboards& lb) {
    lb.declareNamePrefix("灵魂");  // a new player's name: 灵魂 and four digits
    std::vector<vl::BoardInfo> all;
    // Appends one circle's time boards, then its deaths boards. The two boards of a level share a
    // label, "1-5" for index 4 of circle 1, and differ by identifier and kind.
    auto add = [&all](const auto& times, const auto& deaths, int circle) {
        for (std::size_t i = 0; i < times.size(); ++i)
            all.push_back({times[i], std::to_string(circle) + "-" + std::to_string(i + 1),
                           vl::BoardKind::Time, kShortestTimeMs});
        for (std::size_t i = 0; i < deaths.size(); ++i)
            all.push_back({deaths[i], std::to_string(circle) + "-" + std::to_string(i + 1),
                           vl::BoardKind::Count, 0});
    };
    add(GameInfo::C0_leaderboard_BestTime, GameInfo::C0_leaderboard_Deaths, 0);
    add(GameInfo::C1_leaderboard_BestTime, GameInfo::C1_leaderboard_Deaths, 1);
    lb.declareBoards(std::move(all));

    // Achievements follow from the boards: a circle finished, three stars on
    // every level of a circle (a time of at most 140 + 20 x level seconds and
    // at most level + 1 deaths), and each boss beaten without a death.
    std::vector<vl::AchievementInfo> ach;
    // Builds two achievements for a circle in one pass over its levels. The conditions start empty
    // and gain one entry per level for finishing and two for the stars.
    auto circle = [&ach](const auto& times, const auto& deaths, const std::string& id,
                         const std::string& name) {
        vl::AchievementInfo done{id + "_done", name + "通关", "通过" + name + "的每一关", {}};
        vl::AchievementInfo stars{
            id + "_stars", name + "全三星", "在" + name + "的每一关都拿到三颗星", {}};
        for (std::size_t i = 0; i < times.size(); ++i) {
            const auto l = static_cast<std::int64_t>(i);
            // The largest possible limit lets a time of any length count, so the condition asks
            // for no more than a recorded win.
            done.conditions.push_back({times[i], INT64_MAX});
            // Scores are in milliseconds, hence the factor 1000: index 4 gives (140 + 80) * 1000 =
            // 220000, and at most 5 deaths on the next line. These limits must stay equal to those
            // in starRule, or the stars shown and the achievement would disagree.
            stars.conditions.push_back({times[i], (140 + 20 * l) * 1000});
            stars.conditions.push_back({deaths[i], l + 1});
        }
        ach.push_back(std::move(done));
        ach.push_back(std::move(stars));
    };
    circle(GameInfo::C0_leaderboard_BestTime, GameInfo::C0_leaderboard_Deaths, "c0", "第一环");
    circle(GameInfo::C1_leaderboard_BestTime, GameInfo::C1_leaderboard_Deaths, "c1", "第二环");
    const char* ordinals[] = {"第一个", "第二个", "第三个"};
    for (int b = 0; b < 3; ++b) {
        // b = 0, 1, 2 gives indexes 4, 9 and 14, which the texts show as levels 5, 10 and 15.
        const std::size_t level = static_cast<std::size_t>(b) * 5 + 4;
        ach.push_back({"boss" + std::to_string(b + 1) + "_flawless",
                       "无伤击败" + std::string(ordinals[b]) + "首领",
                       "在第二环第 " + std::to_string(level + 1) + " 关一次也不死",
                       {{GameInfo::C1_leaderboard_Deaths[level], 0}}});
    }
    lb.declareAchievements(std::move(ach));
}

void LeaderBoardController::LoginGameCenter() {
    vl::Leaderboards* lb = boards();
    if (!lb) return;
    vl::LeaderboardService& svc = lb->service();
    if (svc.isAuthenticated()) return;
    // The callback captures nothing, so it may run after this component is gone.
    svc.authenticate([](bool ok) {
        if (ok)
            vl::engine().log.info("Login thanh cong nha cu");
        else
            vl::engine().log.info("Can not login. Please input your account to game center.");
    });
}

// Opens the screen only if the player is already signed in. Otherwise it starts the sign-in and
// returns; a later call is needed to open the screen.
void LeaderBoardController::OpenLeaderboards() {
    auto& log = engine().log;
    log.info("Try to call OpenLeaderboards function");
    vl::Leaderboards* lb = boards();
    if (!lb) return;
    if (lb->service().isAuthenticated()) {
        log.info("authenticated == true, show leaderboard UI");
        openLeaderboardScreen(engine(), leaderboardScreen);
    } else {
        log.info("authenticated == false, goi ham login");
        LoginGameCenter();
    }
}

// Does nothing while signed out; unlike OpenLeaderboards, it does not start a sign-in.
void LeaderBoardController::OpenAchivements() {
    vl::Leaderboards* lb = boards();
    if (lb && lb->service().isAuthenticated()) openLeaderboardScreen(engine(), achievementsScreen);
}

// 90 seconds gives 90000. The largest input that does not wrap is 2147483; 2147484 gives
// -2147483296.
std::int64_t LeaderBoardController::timeScore(int seconds) {
    // Unsigned multiplication wraps; the conversion back is modular.
    const auto wrapped = static_cast<std::int32_t>(static_cast<std::uint32_t>(seconds) * 1000u);
    return static_cast<std::int64_t>(wrapped);
}

void LeaderBoardController::ReportScore_BestTime(int _circleID, int _mapID, int _time) {
    report(Kind::BestTime, _circleID, _mapID, timeScore(_time));
}

void LeaderBoardController::ReportScore_Deaths(int _circleID, int _mapID, int _deaths) {
    report(Kind::Deaths, _circleID, _mapID, static_cast<std::int64_t>(_deaths));
}

// Sends one score to the board of a level. Without the subsystem or a sign-in the score is dropped
// before any lookup, so no warning is logged in those cases.
void LeaderBoardController::report(Kind kind, int circle, int map, std::int64_t score) {
    vl::Leaderboards* lb = boards();
    if (!lb) return;
    vl::LeaderboardService& svc = lb->service();
    if (!svc.isAuthenticated()) return;
    const bool time = kind == Kind::BestTime;
    const std::string* id = nullptr;
    std::size_t size = 0;
    // The map is tested for being negative before the cast to an unsigned type, which would turn
    // -1 into a huge index. The size of the time table serves both kinds because the two arrays
    // are equally long.
    if (circle == 1) {
        size = C1_leaderboard_BestTime.size();
        if (map >= 0 && static_cast<std::size_t>(map) < size)
            id = &(time ? C1_leaderboard_BestTime
                        : C1_leaderboard_Deaths)[static_cast<std::size_t>(map)];
    } else if (circle == 0) {
        size = C0_leaderboard_BestTime.size();
        if (map >= 0 && static_cast<std::size_t>(map) < size)
            id = &(time ? C0_leaderboard_BestTime
                        : C0_leaderboard_Deaths)[static_cast<std::size_t>(map)];
    } else {
        return;  // no boards for later circles
    }
    // Reached by a known circle with a level outside its tables. The high-score store keeps 25
    // levels for circle 1 against 15 boards here, so indexes 15 to 24 end in this warning.
    if (!id) {
        engine().log.warn("LeaderBoardController: circle " + std::to_string(circle) +
                          " has no leaderboard for level " + std::to_string(map) + " (" +
                          std::to_string(size) + " boards); not reported");
        return;
    }
    // The flag is read now and sent with the score, so a later change of the run does not affect
    // this report. The callback copies just the kind and does not touch the component.
    const bool ranked = lb->runRanked();
    svc.reportScore(*id, score, ranked, [time](bool ok) {
        if (ok)
            vl::engine().log.info(time ? "Changed HighScore of Best Time"
                                       : "Changed HighScore of Deaths");
    });
}
