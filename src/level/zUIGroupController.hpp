#pragma once
// The in-level HUD: elapsed time, lives, the message line, the touch panels
// that steer the soul, the sound and test-mode buttons, and the panels that
// open over the level (revival, ads, win, next-circle win, tutorial, pause,
// boss warning, restart and go-to-menu confirmations). It also decides the
// stars of a won level and asks the advertising service for interstitials
// at fixed points of the flow. The panels are plain entities; their
// controls are bound to the operations below by scene data.
//
// The references every HUD needs (the panels, the texts, the top bar's
// buttons) are required: the loader refuses a scene that leaves one unset.
// The free revival's parts and the rating button may be left out; a scene
// without them simply has no notice or rating control. The soul, the referee
// and the advertising service are looked up where they are used; an absent
// one is logged once and its step skipped, so a half-built scene never
// crashes the level.
#include <set>
#include <string>
#include <vector>

#include "platform/component.hpp"
#include "platform/object.hpp"
#include "platform/scene_instance.hpp"
#include "platform/sequence.hpp"

namespace vl {
class Text;
class Image;
}  // namespace vl

class zUIGroupController : public vl::Component {
    VL_COMPONENT(zUIGroupController)
public:
    // The HUD of the current scene (empty once its entity is destroyed).
    static vl::SceneInstance<zUIGroupController> instance;

    // ---- Fields, in declared order (all scene-set; references required
    // up to gomainpanel, the ones after it optional) ----
    vl::Ref<vl::Entity> btn_TestMode;  // its Image alpha shows test mode (0.2 off, 1 on)
    vl::Ref<vl::Entity> panel_Revival;
    vl::Ref<vl::Entity> panel_Win;
    vl::Ref<vl::Entity> panel_Tutorial;
    vl::Ref<vl::Entity> panel_Pause;
    vl::Ref<vl::Entity> panel_Ads;
    vl::Ref<vl::Entity> panel_BossWarning;
    vl::Ref<vl::Entity> panel_WinToNextCircle;
    vl::Ref<vl::Entity> btn_NextLevel;   // hidden on the last level of a circle
    vl::Ref<vl::Entity> btn_NextCircle;  // hidden on circle index 8
    vl::Ref<vl::Text> message;           // the message line
    vl::Ref<vl::Text> life;              // lives, in decimal
    vl::Ref<vl::Text> time;              // "mm : ss"
    int minutes = 0;                     // private: whole minutes of `second`
    float second = 0;                    // elapsed seconds; only grows
    vl::Ref<vl::Image> btn_Sound;
    std::string SoundOn;  // sprite names (assets/art/<name>.svg)
    std::string SoundOff;
    std::vector<vl::Ref<vl::Image>> Stars;  // six: two rows of three (0..2, 3..5)
    std::string StarON;
    vl::Ref<vl::Entity> restartpanel;
    vl::Ref<vl::Entity> gomainpanel;
    vl::Ref<vl::Entity> btn_Rate;  // optional; hidden while no rating address is set
    // The free revival, when no rewarded video can be shown (ads off, the
    // service failing to load): the revival panel's hint gives way to a
    // notice with a countdown, the revive control waits, and the soul
    // revives (f_Revival_Yes, its usual rules) when the count ends. All
    // four optional: without them the count runs unseen.
    vl::Ref<vl::Entity> btn_Revive;
    vl::Ref<vl::Entity> revivalHint;
    vl::Ref<vl::Entity> revivalFallback;  // the notice, shown while counting
    vl::Ref<vl::Text> revivalCountdown;   // whole seconds left
    int freeRevivalSeconds = 3;
    bool freeReviving_ = false;

    // ---- Callbacks ----
    void Awake() override;   // singleton, test-mode alpha 0.2, sound on (listener volume 1)
    void Start() override;   // life text, panels closed, message empty
    void Update() override;  // the timer
    // Back from the background in play: the pause panel is open, so the
    // player resumes on purpose.
    void OnApplicationPause(bool paused) override;

    // ---- Operations ----
    void SetStar();                                   // the star rule, lights the stars
    void f_ShowMessage(const std::string& _message);  // shows it for 1 s
    void f_PointerDownPanelLeft();
    void f_PointerUpPanelLeft();
    void f_PointerDownPanelRight();
    void f_PointerUpPanelRight();
    void f_Revival_Yes();  // rewarded video; its completion revives the soul
    void f_BackToMenu();   // interstitial "main"; go-to-menu confirmation
    void gomainsure();     // interstitial "main"; back to the chooser
    void f_replay();       // interstitial "main"; restart confirmation
    void restartsure();    // interstitial "main"; reload the active scene
    void f_NextLevel();
    void f_NextCircle();
    void f_TestMode();  // flips the soul's test mode; button alpha 1 / 0.2
    void f_WinPanel_TurnOn();
    void f_WinPanelToNextCircle_TurnOn();
    void f_BossWarningPanel_TurnOn();
    void f_BossWarning_Ready();
    void f_TutorialPanel_TurnOn();   // interstitial "show"
    void f_TutorialPanel_TurnOff();  // interstitial "show"
    void f_PausePanel_TurnOn();
    void f_PausePanel_TurnOff();
    void f_PanelRevival_TurnOn();
    void f_PanelRevival_TurnOff();
    void f_PanelAds_TurnON();
    void f_PanelAds_TurnOFF();
    void f_Sound();  // toggles the listener volume 1 / 0 and the picture
    void f_rate();   // opens the rating address (setting "rate_url")
    void f_Leaderboard();
    // The "no" control of both confirmation panels: closes them unconfirmed.
    void f_CloseConfirmations();
    // Starts i_f_PanelRevival_TurnOn (for scene data such as animation events).
    void f_PanelRevival_TurnOnAnimated();

    // ---- Timed sequences ----
    vl::Sequence i_f_ShowMessage(std::string _message);
    vl::Sequence i_f_PanelRevival_TurnOn();
    vl::Sequence i_FreeRevival();

    // ---- Rules, for the operations above and for tests ----
    // 1 star, +1 if deaths <= level + 1, +1 if seconds <= 140 + 20 * level.
    // "mm : ss" with at least two digits each, both truncated toward zero.
    static std::string timeText(float seconds);

    // Why the component cannot be used as it stands (btn_TestMode without an
    // Image), or "".
    std::string problem() const;

private:
    static void setActive(const vl::Ref<vl::Entity>& e, bool on);
    static void setText(const vl::Ref<vl::Text>& t, const std::string& s);
    void setTestModeAlpha(float a);
    void openWinPanel(const char* logLine, bool nextCircle);
    // Keys and pads: Start pauses (and resumes), "back" pauses live play.
    void pauseKeys();
    // No panel or confirmation open, and the soul alive and not through.
    bool inLivePlay() const;
    void showFreeRevival(bool on);
    void interstitial(const std::string& placement);
    // The soul, the referee or the advertising service is absent.
    void absent(const char* what) const;

    mutable std::set<std::string> warned_;  // absences already logged
};
