/*
 * Keeps the player's progress: the selection sits in plain fields of one long-lived store, while
 * the unlocks are read from and written to engine().prefs on each call. Awake claims the instance
 * and seeds missing keys, so later reads find a number. The unlock setters work from the current
 * selection, so call them before IncreaseIDLevel or IncreaseIDCircle moves it on; after the move,
 * the level just won no longer matches the stored unlock.
 */
#include "progress/zMapController.hpp"

#include "platform/engine.hpp"

vl::SceneInstance<zMapController> zMapController::instance;

void zMapController::describe(vl::Fields<zMapController>& f) {
    // The two Increase operations are bound to void wrappers, since the public methods return the
    // new index.
    f.field("Circle_Unlock", &zMapController::Circle_Unlock, vl::Private)
        .field("Map_Unlock", &zMapController::Map_Unlock, vl::Private)
        .field("TotalOfMaps", &zMapController::TotalOfMaps, vl::Private)
        .field("IDCircleChoose", &zMapController::IDCircleChoose)
        .field("IDLevelChoose", &zMapController::IDLevelChoose)
        .field("isStartIntro", &zMapController::isStartIntro)
        .op("SetLevel_Unclock_NextMap", &zMapController::SetLevel_Unclock_NextMap)
        .op("SetCircle_Unclock_NextCircle", &zMapController::SetCircle_Unclock_NextCircle)
        .op("SetIDCircle", &zMapController::SetIDCircle)
        .op("SetIDLevel", &zMapController::SetIDLevel)
        .op("IncreaseIDCircle", &zMapController::op_IncreaseIDCircle)
        .op("IncreaseIDLevel", &zMapController::op_IncreaseIDLevel);
}
VL_REGISTER(zMapController)

zMapController::zMapController()
    : Map_Unlock{"C0_Map_Unlock", "C1_Map_Unlock"}, TotalOfMaps{5, 25} {}

void zMapController::Awake() {
    // Singleton rule: the first store lives on across scene loads; a later
    // copy removes its own entity (at the end of the frame, so the defaults
    // below still run on it).
    instance.claimLongLived(this);
    // First-run defaults; keys that exist are never overwritten.
    auto& prefs = engine().prefs;
    if (!prefs.hasKey(Circle_Unlock)) prefs.setInt(Circle_Unlock, 0);
    // A stored 0 makes level 0 the highest open one, so winning it can store 1.
    for (const auto& key : Map_Unlock)
        if (!prefs.hasKey(key)) prefs.setInt(key, 0);
}

int zMapController::levelCount(int circle) const {
    if (circle < 0 || circle >= static_cast<int>(TotalOfMaps.size())) return 0;
    return TotalOfMaps[static_cast<std::size_t>(circle)];
}

int zMapController::GetLevel_Unlock(int circleId) const {
    if (circleId < 0 || circleId >= static_cast<int>(Map_Unlock.size())) return 0;
    return engine().prefs.getInt(Map_Unlock[static_cast<std::size_t>(circleId)]);
}

void zMapController::SetLevel_Unclock_NextMap(int circleId) {
    const int c = IDCircleChoose;
    const int l = IDLevelChoose;
    // A circle without a level table (or without a key) has nothing to open.
    if (c < 0 || c >= static_cast<int>(TotalOfMaps.size())) return;
    if (circleId < 0 || circleId >= static_cast<int>(Map_Unlock.size())) return;
    if (l > levelCount(c)) return;
    // Only the highest open level moves the unlock. With 3 stored for circle 0, winning level 3
    // stores 4, while replaying level 1 changes nothing. Winning its last level, 4, stores 5, one
    // past the last index.
    if (l != GetLevel_Unlock(c)) return;
    engine().prefs.setInt(Map_Unlock[static_cast<std::size_t>(circleId)], l + 1);
}

int zMapController::GetCircle_Unlock() const { return engine().prefs.getInt(Circle_Unlock); }

void zMapController::SetCircle_Unclock_NextCircle() {
    // Circle 8 still passes and stores 9.
    if (IDCircleChoose > kLastCircle) return;
    engine().prefs.setInt(Circle_Unlock, IDCircleChoose + 1);
}

int zMapController::IncreaseIDCircle() {
    IDLevelChoose = 0;
    return ++IDCircleChoose;
}

int zMapController::IncreaseIDLevel() { return ++IDLevelChoose; }

bool zMapController::isTheLastLevel(int circleId) const {
    const int n = levelCount(circleId);
    // Without n > 0, a selection of -1 would match a circle with no levels. Circle 0 has 5 levels,
    // so index 4 is its last.
    return n > 0 && IDLevelChoose == n - 1;
}
