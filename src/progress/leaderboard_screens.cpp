/*
 * Turns scores and service states into text and keeps at most one leaderboard or achievements
 * overlay open. Opening closes what is there, instantiates the template and fills it in the same
 * call. Since closed screens linger until the end of the frame, the search for an open one has to
 * skip them.
 */
#include "progress/leaderboard_screens.hpp"

#include <cstdio>

#include "platform/texts.hpp"
#include "progress/zAchievementsScreen.hpp"
#include "progress/zLeaderboardScreen.hpp"

// Time scores are milliseconds and the remainder is cut off, so 47900 shows 47 seconds. From 60
// seconds on the form is minutes and two-digit seconds, with no hours: 3600000 gives "60:00".
std::string formatScore(vl::BoardKind kind, std::int64_t score) {
    if (kind == vl::BoardKind::Count)
        return vl::trFormat("score.count", "{0} 次", {std::to_string(score)});
    const std::int64_t s = score / 1000;
    if (s < 60) return vl::trFormat("score.seconds", "{0} 秒", {std::to_string(s)});
    char buf[48];
    std::snprintf(buf, sizeof buf, "%lld:%02lld", static_cast<long long>(s / 60),
                  static_cast<long long>(s % 60));
    return buf;
}

std::string worldStatusText(const vl::LeaderboardService& service) {
    switch (service.worldStatus()) {
        case vl::WorldStatus::NoServer:
            return "未连接排行榜服务器：只显示本机记录";
        case vl::WorldStatus::SignedOut:
            return "未登录：按排行榜按钮登录后显示世界排名";
        case vl::WorldStatus::Offline:
            return "无法连接排行榜服务器：只显示本机记录";
        case vl::WorldStatus::SignedIn:
            return vl::trFormat("lb.signedIn", "已登录：{0} · 显示世界排名",
                                {service.playerName()});
        case vl::WorldStatus::LocalOnly:
            break;
    }
    return "只显示本机记录";
}

namespace {

// Returns the first screen of type T that is active and not already marked for destruction.
template <class T>
vl::Entity* openRootOf(const vl::Engine& engine) {
    for (T* s : engine.findComponents<T>())
        if (!s->entity().pendingDestroy() && s->entity().activeInHierarchy()) return &s->entity();
    return nullptr;
}

}  // namespace

vl::Entity* openLeaderboardScreenRoot(const vl::Engine& engine) {
    if (vl::Entity* e = openRootOf<zLeaderboardScreen>(engine)) return e;
    return openRootOf<zAchievementsScreen>(engine);
}

void closeLeaderboardScreens(vl::Engine& engine) {
    for (auto* s : engine.findComponents<zLeaderboardScreen>()) s->f_Close();
    for (auto* s : engine.findComponents<zAchievementsScreen>()) s->f_Close();
}

// The old screens are closed before the new one is made, so they go even when instantiation fails.
// Closing afterwards would take the new screen away too.
bool openLeaderboardScreen(vl::Engine& engine, const vl::TemplateRef& screen) {
    closeLeaderboardScreens(engine);
    vl::Entity* root = engine.instantiate(screen);
    if (!root) return false;
    // Filled at once, so the screen is whole on the frame it is first drawn.
    if (auto* s = root->getComponent<zLeaderboardScreen>()) s->rebuild();
    if (auto* s = root->getComponent<zAchievementsScreen>()) s->rebuild();
    return true;
}
