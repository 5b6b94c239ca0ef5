/*
 * Keeps the best results in the engine's preferences, one integer per key. Awake builds the
 * per-level key names and writes "not won" markers on the first run, so it must run before the
 * level getters and setters find any key. Those pick a table by circle, look up the key and read
 * or write the preference. The endless mode uses two fixed keys instead.
 */
#include "progress/zHighScoreController.hpp"

#include "platform/engine.hpp"

vl::SceneInstance<zHighScoreController> zHighScoreController::instance;

void zHighScoreController::describe(vl::Fields<zHighScoreController>& f) {
    f.field("C0_BestTime", &zHighScoreController::C0_BestTime, vl::Private)
        .field("C0_Deaths", &zHighScoreController::C0_Deaths, vl::Private)
        .field("C1_BestTime", &zHighScoreController::C1_BestTime, vl::Private)
        .field("C1_Deaths", &zHighScoreController::C1_Deaths, vl::Private)
        .field("Endless_BestTime", &zHighScoreController::Endless_BestTime, vl::Private)
        .field("Endless_BestScore", &zHighScoreController::Endless_BestScore, vl::Private)
        .op("SetBestTimeOfEndless", &zHighScoreController::SetBestTimeOfEndless)
        .op("SetBestScoreOfEndless", &zHighScoreController::SetBestScoreOfEndless);
}
VL_REGISTER(zHighScoreController)

zHighScoreController::zHighScoreController()
    : C0_BestTime(kCircle0Levels),
      C0_Deaths(kCircle0Levels),
      C1_BestTime(kCircle1Levels),
      C1_Deaths(kCircle1Levels) {}

// The constructor only sizes the tables with empty strings; the names are filled in here, index 3
// of circle 0 becoming "C0_BestTime_3". Names already in the fields are overwritten.
void zHighScoreController::Awake() {
    auto& prefs = engine().prefs;
    for (std::size_t i = 0; i < C0_BestTime.size() && i < C0_Deaths.size(); ++i) {
        C0_BestTime[i] = "C0_BestTime_" + std::to_string(i);
        C0_Deaths[i] = "C0_Deaths_" + std::to_string(i);
    }
    // The key of level 0 stands for the whole circle: when it exists, nothing is written and saved
    // results survive a restart. INT_MAX as the marker makes any real result the smaller one.
    if (!prefs.hasKey("C0_BestTime_0"))
        for (std::size_t i = 0; i < C0_BestTime.size() && i < C0_Deaths.size(); ++i) {
            prefs.setInt(C0_Deaths[i], kNotWon);
            prefs.setInt(C0_BestTime[i], kNotWon);
        }
    for (std::size_t i = 0; i < C1_BestTime.size() && i < C1_Deaths.size(); ++i) {
        C1_BestTime[i] = "C1_BestTime_" + std::to_string(i);
        C1_Deaths[i] = "C1_Deaths_" + std::to_string(i);
    }
    // Circle 1 is tested by its deaths key, circle 0 by its time key.
    if (!prefs.hasKey("C1_Deaths_0"))
        for (std::size_t i = 0; i < C1_BestTime.size() && i < C1_Deaths.size(); ++i) {
            prefs.setInt(C1_Deaths[i], kNotWon);
            prefs.setInt(C1_BestTime[i], kNotWon);
        }
    // The time starts at the largest integer and the score at the smallest, so a real score above
    // INT_MIN beats the marker.
    if (!prefs.hasKey(Endless_BestTime)) {
        prefs.setInt(Endless_BestTime, kNotWon);
        prefs.setInt(Endless_BestScore, kNoEndlessScore);
    }
    // A duplicate has run the steps above too, but finds the keys present and so resets no
    // results.
    instance.claimLongLived(this);  // a later copy goes at the end of the frame
}

// Null for a level outside the table and also for a key still empty, as before Awake. The pointer
// leads into the table, so it must not be kept across a change of it.
const std::string* zHighScoreController::key(const std::vector<std::string>& table,
                                             int level) const {
    if (level < 0 || level >= static_cast<int>(table.size())) return nullptr;
    const std::string& k = table[static_cast<std::size_t>(level)];
    return k.empty() ? nullptr : &k;
}

// A level without a key gives 0, not kNotWon, so a test against kNotWon does not catch it.
int zHighScoreController::GetHighScore_BestTime(int circleId, int mapId) const {
    const std::string* k = key(timeTable(circleId), mapId);
    return k ? engine().prefs.getInt(*k) : 0;
}

// Stores the value as given without comparing; the caller decides whether it is a new best.
void zHighScoreController::SetHighScore_BestTime(int circleId, int mapId, int value) {
    if (const std::string* k = key(timeTable(circleId), mapId)) engine().prefs.setInt(*k, value);
}

// 0 is both a win without a death and the answer for a level outside the table.
int zHighScoreController::GetHighScore_Deaths(int circleId, int mapId) const {
    const std::string* k = key(deathTable(circleId), mapId);
    return k ? engine().prefs.getInt(*k) : 0;
}

// Like the time setter, it overwrites even a better result.
void zHighScoreController::SetHighScore_Deaths(int circleId, int mapId, int value) {
    if (const std::string* k = key(deathTable(circleId), mapId)) engine().prefs.setInt(*k, value);
}

int zHighScoreController::GetBestTimeOfEndless() const {
    return engine().prefs.getInt(Endless_BestTime);
}
// No comparison with the stored time here either.
void zHighScoreController::SetBestTimeOfEndless(int value) {
    engine().prefs.setInt(Endless_BestTime, value);
}
int zHighScoreController::GetBestScoreOfEndless() const {
    return engine().prefs.getInt(Endless_BestScore);
}
void zHighScoreController::SetBestScoreOfEndless(int value) {
    engine().prefs.setInt(Endless_BestScore, value);
}
