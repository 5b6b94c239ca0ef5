/*
 * Handles the winning of a level and the ways out of it. Awake sets the frame rate and the
 * collision layers, and Start makes this controller the shared instance. A win updates the
 * progress map first, then the HUD, and last the stored results through keepBetterResults. The
 * ways to the next level or circle move the map's ids on before they load a scene. Stores, HUD and
 * soul are looked up through their instances at each call, and a step whose partner is absent is
 * skipped.
 */
#include "level/zGameController.hpp"

#include "level/zPlayer.hpp"
#include "level/zUIGroupController.hpp"
#include "menus/scene_names.hpp"
#include "platform/engine.hpp"
#include "platform/physics.hpp"
#include "progress/LeaderBoardController.hpp"
#include "progress/zHighScoreController.hpp"
#include "progress/zMapController.hpp"

vl::SceneInstance<zGameController> zGameController::instance;

void zGameController::describe(vl::Fields<zGameController>& f) {
    f.op("f_Win", &zGameController::f_Win)
        .op("f_WinToNextCircle", &zGameController::f_WinToNextCircle)
        .op("f_NextLevel", &zGameController::f_NextLevel)
        .op("f_NextCircle", &zGameController::f_NextCircle)
        .op("f_BackToMenu", &zGameController::f_BackToMenu)
        .op("f_OpenBossWarning", &zGameController::f_OpenBossWarning)
        .op("f_BossWarning_Ready", &zGameController::f_BossWarning_Ready);
}
VL_REGISTER(zGameController)

void zGameController::Awake() {
    engine().time.setTargetFrameRate(60);
    // Layers 8 to 11 never touch each other or themselves.
    if (auto* physics = engine().subsystem<vl::Physics>()) {
        // b starts at a, so each pair is set once, a layer with itself included: 10 pairs for the
        // 4 layers.
        for (int a = 8; a <= 11; ++a)
            for (int b = a; b <= 11; ++b) physics->ignoreLayerCollision(a, b, true);
    }
}

void zGameController::Start() { instance.claim(this); }

namespace {

// Gives null after a warning that names the step, so a win without a HUD still goes through its
// other steps.
zUIGroupController* hudOrWarn(const char* step) {
    zUIGroupController* hud = zUIGroupController::instance.get();
    if (!hud) vl::engine().log.warn(std::string("zGameController: no HUD for ") + step);
    return hud;
}

}  // namespace

// The map's ids must still name the level just won when keepBetterResults reads them; f_NextLevel
// and f_NextCircle move them on later.
void zGameController::f_Win() {
    zMapController* map = zMapController::instance.get();
    if (map) map->SetLevel_Unclock_NextMap(map->IDCircleChoose);
    if (zUIGroupController* hud = hudOrWarn("SetStar")) hud->SetStar();
    if (zUIGroupController* hud = hudOrWarn("f_WinPanel_TurnOn")) hud->f_WinPanel_TurnOn();
    if (!map) return;
    keepBetterResults();
}

// The same course as f_Win, with one more map step for the next circle and a different HUD panel.
void zGameController::f_WinToNextCircle() {
    zMapController* map = zMapController::instance.get();
    if (map) map->SetLevel_Unclock_NextMap(map->IDCircleChoose);
    engine().log.info("f_WinToNextCircle");
    if (zUIGroupController* hud = hudOrWarn("SetStar")) hud->SetStar();
    if (map) map->SetCircle_Unclock_NextCircle();
    if (zUIGroupController* hud = hudOrWarn("f_WinPanelToNextCircle_TurnOn"))
        hud->f_WinPanelToNextCircle_TurnOn();
    if (!map) return;
    keepBetterResults();
}

// Time and deaths are compared separately, so a slow run with few deaths can still improve the
// death record. Only a strictly smaller value counts: a tie is neither stored nor reported.
void zGameController::keepBetterResults() {
    zMapController* map = zMapController::instance.get();
    zHighScoreController* scores = zHighScoreController::instance.get();
    if (!map) return;
    if (!scores) {
        engine().log.warn(
            "zGameController: progress store without a high-score store; results not kept");
        return;
    }
    const int c = map->IDCircleChoose;
    const int l = map->IDLevelChoose;
    // The leaderboard client lives beside the stores (same long-lived entity).
    LeaderBoardController* board = LeaderBoardController::instance.get();
    if (!board)
        engine().log.warn("zGameController: no LeaderBoardController; results not reported");
    // Without a HUD there is no time to compare, but the deaths below are still handled.
    if (zUIGroupController* hud = zUIGroupController::instance.get()) {
        const float second = hud->second;
        // The comparison uses the fraction, the store drops it: against a stored 42, a run of 41.9
        // is kept as 41, while 42.3 is not kept.
        if (second < static_cast<float>(scores->GetHighScore_BestTime(c, l))) {
            const int s = static_cast<int>(second);  // toward zero
            scores->SetHighScore_BestTime(c, l, s);
            if (board) board->ReportScore_BestTime(c, l, s);
        }
    }
    if (zPlayer* soul = zPlayer::instance.get()) {
        const int deaths = soul->deathCount;
        if (deaths < scores->GetHighScore_Deaths(c, l)) {
            scores->SetHighScore_Deaths(c, l, deaths);
            if (board) board->ReportScore_Deaths(c, l, deaths);
        }
    } else {
        engine().log.warn("zGameController: no soul; the death count is not kept");
    }
}

void zGameController::f_NextLevel() {
    zMapController* map = zMapController::instance.get();
    // Without the map there is no id to move on, so no scene is loaded and the player stays in
    // this level.
    if (!map) return;
    map->IncreaseIDLevel();
    scene_names::load(scene_names::kLoading02, "zGameController");
}

void zGameController::f_NextCircle() {
    zMapController* map = zMapController::instance.get();
    if (!map) return;
    map->IncreaseIDCircle();
    scene_names::load(scene_names::kLoading02, "zGameController");
}

// Needs no map and leaves its ids as they are.
void zGameController::f_BackToMenu() {
    scene_names::load(scene_names::kChooseMaps, "zGameController");
}

void zGameController::f_OpenBossWarning() {
    if (zUIGroupController* hud = hudOrWarn("f_BossWarningPanel_TurnOn"))
        hud->f_BossWarningPanel_TurnOn();
}

void zGameController::f_BossWarning_Ready() {
    scene_names::load(scene_names::kLoading03, "zGameController");
}
