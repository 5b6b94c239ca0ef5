#pragma once
// The soul: steering, contact reactions, death, revival, lives and deaths.
#include <string>

#include "platform/audio.hpp"
#include "platform/component.hpp"
#include "platform/physics.hpp"
#include "platform/scene_instance.hpp"

class zPlayer : public vl::Component {
    VL_COMPONENT(zPlayer)
public:
    // The soul of the current scene (the first one created).
    static vl::SceneInstance<zPlayer> instance;

    vl::Ref<vl::Entity> PS_Normal;     // normal particle effect, active while not poisoned
    vl::Ref<vl::Entity> PS_Poison;     // poison effect, active while poisoned
    vl::Ref<vl::Entity> NormalPlayer;  // the visible body; inactive while dead
    vl::TemplateRef DeadPlayer;        // death burst, created where the soul dies
    vl::Ref<vl::Entity> img;           // scene-set, unused by the game
    vl::Ref<vl::Entity> checkPoint;    // where the soul revives
    vl::SoundRef DeadSoundEffect;      // replaced by the sound bank's clip when it exists
    bool isMoveLeft = false;
    bool isMoveRight = false;
    bool isDead = false;
    bool isPoisoned = false;
    bool isLoseControl = false;
    bool isWin = false;
    bool isTestMode = false;
    int deathCount = 0;

private:
    vl::Ref<vl::Rigidbody2D> mRigid;

public:
    bool isGetLife_ = false;
    float timePoison = 0;

private:
    int life = 2;

public:
    // Steering handlers (touch panels).
    void f_PointerDownPanelLeft() { isMoveLeft = true; }
    void f_PointerUpPanelLeft() { isMoveLeft = false; }
    void f_PointerDownPanelRight() { isMoveRight = true; }
    void f_PointerUpPanelRight() { isMoveRight = false; }

    // Starts the death sequence i_Dead_ShowRevival. Other killers set isDead first.
    void Dead_ShowRevival();
    // Revives at checkPoint for one life; with none left opens the ads panel.
    void f_Revival_Yes();
    // Flips isTestMode and returns the new value.
    bool f_TestMode();
    int f_GetLife() const { return life; }
    void f_IncreaseLife_SkipAds();   // +3 lives
    void f_IncreaseLife_VideoAds();  // +5 lives

    // Lives granted by a level index (counted from 0).
    static int livesForLevel(int levelIndex);

    void Awake() override;
    void Start() override;
    void Update() override;
    void FixedUpdate() override;
    void OnTriggerEnter(vl::Collider& other) override;

private:
    vl::Sequence i_Dead_ShowRevival();
    vl::Sequence i_Windy(bool isRight);
    vl::Sequence i_Bounce();
    void detoxify();
    void steer(bool poisoned);
    void increaseLife(int n);
    void testModeOp() { f_TestMode(); }
};
