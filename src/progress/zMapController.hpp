#pragma once
// The progress store: the selected circle and level (held in memory for the
// run of the application) and the unlocks (kept in the preference store).
// Long-lived: the first store survives scene loads; a later copy removes
// its own entity at the end of the frame.
#include <string>
#include <vector>

#include "platform/component.hpp"
#include "platform/scene_instance.hpp"

class zMapController : public vl::Component {
    VL_COMPONENT(zMapController)
public:
    zMapController();

    // The live store; empty until the first store is created, and again once
    // its entity is gone.
    static vl::SceneInstance<zMapController> instance;

    // Preference keys. Fixed by the game; listed for the dump.
    std::string Circle_Unlock = "Circle_Unlock";
    std::vector<std::string> Map_Unlock;  // per circle: "C0_Map_Unlock", "C1_Map_Unlock"
    std::vector<int> TotalOfMaps;         // levels per circle: 5, 25

    // The selection, counted from 0 (scene-set, not persisted).
    int IDCircleChoose = 0;
    int IDLevelChoose = 0;
    // Set the first time the chooser opens in this run.
    bool isStartIntro = false;

    void Awake() override;

    // Stored level unlock of a circle; 0 for a circle without levels.
    int GetLevel_Unlock(int circleId) const;
    // Winning the highest open level of the selected circle opens the next.
    void SetLevel_Unclock_NextMap(int circleId);
    int GetCircle_Unlock() const;
    // Stores selected circle + 1 as the circle unlock (selected circle <= 8).
    void SetCircle_Unclock_NextCircle();

    int GetIDCircle() const { return IDCircleChoose; }
    void SetIDCircle(int _id) { IDCircleChoose = _id; }
    int GetIDLevel() const { return IDLevelChoose; }
    void SetIDLevel(int _id) { IDLevelChoose = _id; }
    // Level 0 of the next circle; returns the new circle index.
    int IncreaseIDCircle();
    // The next level; returns the new level index.
    int IncreaseIDLevel();

    // The selected level is the last of the circle (false for a circle
    // without levels).
    bool isTheLastLevel(int circleId) const;
    bool isTheLastCircle() const { return IDCircleChoose == kLastCircle; }

    // Number of levels of a circle, 0 for a circle without a table entry.
    int levelCount(int circle) const;

    static constexpr int kLastCircle = 8;

private:
    // Operation wrappers for scene controls and input scripts.
    void op_IncreaseIDCircle() { IncreaseIDCircle(); }
    void op_IncreaseIDLevel() { IncreaseIDLevel(); }
};
