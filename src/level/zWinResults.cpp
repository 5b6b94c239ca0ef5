/*
 * Compares the finished run with the stored bests and writes the outcome to three text lines when
 * the panel is enabled. Time comes from the HUD and deaths from the soul, each counting as zero
 * when its owner is absent. The bests are read for the circle and level selected in
 * zMapController, so both that store and the score store are needed. The three flags are worked
 * out before any text is written.
 */
#include "level/zWinResults.hpp"

#include <climits>
#include <string>

#include "level/zPlayer.hpp"
#include "level/zUIGroupController.hpp"
#include "platform/engine.hpp"
#include "platform/texts.hpp"
#include "progress/zHighScoreController.hpp"
#include "progress/zMapController.hpp"

void zWinResults::describe(vl::Fields<zWinResults>& f) {
    f.field("timeLine", &zWinResults::timeLine)
        .field("deathsLine", &zWinResults::deathsLine)
        .field("recordLine", &zWinResults::recordLine)
        .field("recordColor", &zWinResults::recordColor)
        .field("plainColor", &zWinResults::plainColor)
        .field("beatTime", &zWinResults::beatTime, vl::Private)
        .field("beatDeaths", &zWinResults::beatDeaths, vl::Private)
        .field("firstClear", &zWinResults::firstClear, vl::Private);
}
VL_REGISTER(zWinResults)

void zWinResults::OnEnable() {
    const zUIGroupController* hud = zUIGroupController::instance.get();
    const zPlayer* soul = zPlayer::instance.get();
    const float second = hud ? hud->second : 0.0f;
    const int deaths = soul ? soul->deathCount : 0;
    std::string timeText =
        vl::trFormat("hud.runTime", "用时 {0}", {zUIGroupController::timeText(second)});
    std::string deathsText = vl::trFormat("hud.runDeaths", "死亡 {0} 次", {std::to_string(deaths)});

    // Cleared at each opening, so a run without the stores does not keep the flags of an earlier
    // one.
    beatTime = beatDeaths = firstClear = false;
    const zMapController* map = zMapController::instance.get();
    const zHighScoreController* scores = zHighScoreController::instance.get();
    const bool stored = map && scores;
    if (stored) {
        const int c = map->IDCircleChoose;
        const int l = map->IDLevelChoose;
        const int bestTime = scores->GetHighScore_BestTime(c, l);
        const int bestDeaths = scores->GetHighScore_Deaths(c, l);
        firstClear = bestTime == zHighScoreController::kNotWon &&
                     bestDeaths == zHighScoreController::kNotWon;
        // Both comparisons are strict, so a tie is no record. The run keeps its fraction while the
        // best is whole: against 95, a run of 94.6 beats it, but 95.4 does not, though both times
        // then read "01 : 35".
        beatTime = second < static_cast<float>(bestTime);
        beatDeaths = deaths < bestDeaths;
        // The run, then the best it was measured against.
        auto beside = [](const std::string& run, const std::string& best) {
            return vl::trFormat("hud.runAndBest", "{0}　{1}", {run, best});
        };
        // Time and deaths are checked apart, so a missing best leaves just its own line with the
        // run alone.
        if (bestTime != zHighScoreController::kNotWon)
            timeText =
                beside(timeText,
                       vl::trFormat("hud.bestTime", "最佳 {0}",
                                    {zUIGroupController::timeText(static_cast<float>(bestTime))}));
        if (bestDeaths != zHighScoreController::kNotWon)
            deathsText = beside(deathsText, vl::trFormat("hud.bestDeaths", "最少 {0} 次",
                                                         {std::to_string(bestDeaths)}));
    }
    if (vl::Text* t = timeLine.get()) t->text = timeText;
    if (vl::Text* t = deathsLine.get()) t->text = deathsText;
    if (vl::Text* t = recordLine.get()) {
        // Whole texts of the tables: drawn in the player's language.
        const char* line = !stored                  ? ""
                           : firstClear             ? "首次通关！"
                           : beatTime && beatDeaths ? "新纪录：最佳时间与最少死亡！"
                           : beatTime               ? "新的最佳时间！"
                           : beatDeaths             ? "新的最少死亡！"
                                                    : "没有刷新纪录";
        t->text = line;
        // The colour follows the two comparisons and not firstClear, which decides the wording
        // alone.
        t->color = (beatTime || beatDeaths) ? recordColor : plainColor;
    }
}
