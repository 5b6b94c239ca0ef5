#pragma once
// The level's referee: global settings on creation, the win steps, and the
// ways out of a level (next level, next circle, menu, boss fight).
#include "platform/component.hpp"
#include "platform/scene_instance.hpp"

class zGameController : public vl::Component {
    VL_COMPONENT(zGameController)
public:
    // The controller of the current scene (taken before the first frame tick).
    static vl::SceneInstance<zGameController> instance;

    void f_Win();
    void f_WinToNextCircle();
    void f_NextLevel();
    void f_NextCircle();
    void f_BackToMenu();
    void f_OpenBossWarning();
    void f_BossWarning_Ready();

    void Awake() override;
    void Start() override;

private:
    // Steps 4 to 6 of a win: compare, store and report the results.
    void keepBetterResults();
};
