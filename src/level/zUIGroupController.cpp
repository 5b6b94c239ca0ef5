#include "level/zUIGroupController.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "level/zGameController.hpp"
#include "level/zPlayer.hpp"
#include "platform/ads.hpp"
#include "platform/animation.hpp"
#include "platform/audio.hpp"
#include "platform/device.hpp"
#include "platform/engine.hpp"
#include "platform/ui.hpp"
#include "platform/ui_focus.hpp"
#include "progress/LeaderBoardController.hpp"
#include "progress/star_rule.hpp"
#include "progress/zMapController.hpp"

vl::SceneInstance<zUIGroupController> zUIGroupController::instance;

void zUIGroupController::describe(vl::Fields<zUIGroupController>& f) {
    f.field("btn_TestMode", &zUIGroupController::btn_TestMode, vl::Required)
        .field("panel_Revival", &zUIGroupController::panel_Revival, vl::Required)
        .field("panel_Win", &zUIGroupController::panel_Win, vl::Required)
        .field("panel_Tutorial", &zUIGroupController::panel_Tutorial, vl::Required)
        .field("panel_Pause", &zUIGroupController::panel_Pause, vl::Required)
        .field("panel_Ads", &zUIGroupController::panel_Ads, vl::Required)
        .field("panel_BossWarning", &zUIGroupController::panel_BossWarning, vl::Required)
        .field("panel_WinToNextCircle", &zUIGroupController::panel_WinToNextCircle, vl::Required)
        .field("btn_NextLevel", &zUIGroupController::btn_NextLevel, vl::Required)
        .field("btn_NextCircle", &zUIGroupController::btn_NextCircle, vl::Required)
        .field("message", &zUIGroupController::message, vl::Required)
        .field("life", &zUIGroupController::life, vl::Required)
        .field("time", &zUIGroupController::time, vl::Required)
        .field("minutes", &zUIGroupController::minutes, vl::Private)
        .field("second", &zUIGroupController::second)
        .field("btn_Sound", &zUIGroupController::btn_Sound, vl::Required)
        .field("SoundOn", &zUIGroupController::SoundOn)
        .field("SoundOff", &zUIGroupController::SoundOff)
        .field("Stars", &zUIGroupController::Stars)
        .field("StarON", &zUIGroupController::StarON)
        .field("restartpanel", &zUIGroupController::restartpanel, vl::Required)
        .field("gomainpanel", &zUIGroupController::gomainpanel, vl::Required)
        .field("btn_Rate", &zUIGroupController::btn_Rate)
        .field("btn_Revive", &zUIGroupController::btn_Revive)
        .field("revivalHint", &zUIGroupController::revivalHint)
        .field("revivalFallback", &zUIGroupController::revivalFallback)
        .field("revivalCountdown", &zUIGroupController::revivalCountdown)
        .field("freeRevivalSeconds", &zUIGroupController::freeRevivalSeconds)
        .field("freeReviving", &zUIGroupController::freeReviving_, vl::Private)
        .check(&zUIGroupController::problem)
        .op("SetStar", &zUIGroupController::SetStar)
        .op("f_ShowMessage", &zUIGroupController::f_ShowMessage)
        .op("f_PointerDownPanelLeft", &zUIGroupController::f_PointerDownPanelLeft)
        .op("f_PointerUpPanelLeft", &zUIGroupController::f_PointerUpPanelLeft)
        .op("f_PointerDownPanelRight", &zUIGroupController::f_PointerDownPanelRight)
        .op("f_PointerUpPanelRight", &zUIGroupController::f_PointerUpPanelRight)
        .op("f_Revival_Yes", &zUIGroupController::f_Revival_Yes)
        .op("f_BackToMenu", &zUIGroupController::f_BackToMenu)
        .op("gomainsure", &zUIGroupController::gomainsure)
        .op("f_replay", &zUIGroupController::f_replay)
        .op("restartsure", &zUIGroupController::restartsure)
        .op("f_NextLevel", &zUIGroupController::f_NextLevel)
        .op("f_NextCircle", &zUIGroupController::f_NextCircle)
        .op("f_TestMode", &zUIGroupController::f_TestMode)
        .op("f_WinPanel_TurnOn", &zUIGroupController::f_WinPanel_TurnOn)
        .op("f_WinPanelToNextCircle_TurnOn", &zUIGroupController::f_WinPanelToNextCircle_TurnOn)
        .op("f_BossWarningPanel_TurnOn", &zUIGroupController::f_BossWarningPanel_TurnOn)
        .op("f_BossWarning_Ready", &zUIGroupController::f_BossWarning_Ready)
        .op("f_TutorialPanel_TurnOn", &zUIGroupController::f_TutorialPanel_TurnOn)
        .op("f_TutorialPanel_TurnOff", &zUIGroupController::f_TutorialPanel_TurnOff)
        .op("f_PausePanel_TurnOn", &zUIGroupController::f_PausePanel_TurnOn)
        .op("f_PausePanel_TurnOff", &zUIGroupController::f_PausePanel_TurnOff)
        .op("f_PanelRevival_TurnOn", &zUIGroupController::f_PanelRevival_TurnOn)
        .op("f_PanelRevival_TurnOff", &zUIGroupController::f_PanelRevival_TurnOff)
        .op("f_PanelAds_TurnON", &zUIGroupController::f_PanelAds_TurnON)
        .op("f_PanelAds_TurnOFF", &zUIGroupController::f_PanelAds_TurnOFF)
        .op("f_Sound", &zUIGroupController::f_Sound)
        .op("f_rate", &zUIGroupController::f_rate)
        .op("f_Leaderboard", &zUIGroupController::f_Leaderboard)
        .op("f_CloseConfirmations", &zUIGroupController::f_CloseConfirmations)
        .op("i_f_PanelRevival_TurnOn", &zUIGroupController::f_PanelRevival_TurnOnAnimated);
}
VL_REGISTER(zUIGroupController)

// ---- Rules ----

std::string zUIGroupController::timeText(float seconds) {
    const int m = static_cast<int>(seconds / 60.0f);
    const int s = static_cast<int>(seconds - static_cast<float>(m) * 60.0f);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%02d : %02d", m, s);
    return buf;
}

// ---- Helpers ----

void zUIGroupController::absent(const char* what) const {
    // Once per HUD, so a per-frame gap does not flood the log.
    if (!warned_.insert(what).second) return;
    engine().log.warn("zUIGroupController on " + entity().path() + ": no " + what + "; skipped");
}

// A required reference is set once the scene loads; it is empty later only
// when its entity has gone (or a script cleared it), and then there is
// nothing to show.
void zUIGroupController::setActive(const vl::Ref<vl::Entity>& e, bool on) {
    if (vl::Entity* p = e.get()) p->setActive(on);
}

void zUIGroupController::setText(const vl::Ref<vl::Text>& t, const std::string& s) {
    if (vl::Text* p = t.get()) p->text = s;
}

std::string zUIGroupController::problem() const {
    const vl::Entity* b = btn_TestMode.get();
    if (b && !b->getComponent<vl::Image>())
        return "btn_TestMode \"" + b->path() + "\" has no Image (its alpha shows test mode)";
    return "";
}

void zUIGroupController::setTestModeAlpha(float a) {
    if (vl::Entity* b = btn_TestMode.get())
        if (auto* img = b->getComponent<vl::Image>()) img->color.a = a;
}

void zUIGroupController::interstitial(const std::string& placement) {
    // The service decides whether and when a card shows; the HUD goes on at once.
    if (auto* ads = engine().subsystem<vl::Ads>())
        ads->showInterstitial(placement);
    else
        absent("advertising service");
}

// ---- Callbacks ----

void zUIGroupController::Awake() {
    instance.claim(this);
    setTestModeAlpha(0.2f);
    if (vl::Image* img = btn_Sound.get()) img->sprite = SoundOn;
    if (auto* audio = engine().subsystem<vl::Audio>()) audio->setListenerVolume(1.0f);
}

void zUIGroupController::Start() {
    if (zPlayer* p = zPlayer::instance.get())
        setText(life, std::to_string(p->f_GetLife()));
    else
        absent("soul (zPlayer.instance)");
    setActive(panel_Revival, false);
    setActive(panel_Win, false);
    setActive(panel_Tutorial, false);
    setActive(panel_Pause, false);
    setActive(panel_Ads, false);
    setActive(panel_BossWarning, false);
    setText(message, "");
    if (revivalFallback) showFreeRevival(false);
    // A rating control with nowhere to go would do nothing.
    if (vl::Entity* rate = btn_Rate.get()) rate->setActive(!engine().setting("rate_url").empty());
}

bool zUIGroupController::inLivePlay() const {
    // Another panel or a confirmation already holds the player, and a dead
    // or winning soul is not in play.
    for (const auto* p : {&panel_Revival, &panel_Win, &panel_WinToNextCircle, &panel_BossWarning,
                          &panel_Ads, &panel_Pause, &restartpanel, &gomainpanel})
        if (const vl::Entity* e = p->get(); e && e->activeSelf()) return false;
    if (const zPlayer* soul = zPlayer::instance.get(); soul && (soul->isDead || soul->isWin))
        return false;
    return true;
}

void zUIGroupController::OnApplicationPause(bool paused) {
    if (paused && inLivePlay()) f_PausePanel_TurnOn();
}

void zUIGroupController::pauseKeys() {
    const vl::Input& in = engine().input;
    if (in.getButtonDown("START")) {
        const vl::Entity* pause = panel_Pause.get();
        if (pause && pause->activeSelf())
            f_PausePanel_TurnOff();
        else if (inLivePlay())
            f_PausePanel_TurnOn();
        return;
    }
    // Back pauses live play, unless the focus already spent it on a panel.
    using Cmd = vl::Focus::Command;
    const vl::Focus* focus = engine().subsystem<vl::Focus>();
    if (vl::Focus::commanded(in, Cmd::Back) && !(focus && focus->handled(Cmd::Back)) &&
        inLivePlay())
        f_PausePanel_TurnOn();
}

void zUIGroupController::Update() {
    pauseKeys();
    second += engine().time.deltaTime();
    minutes = static_cast<int>(second / 60.0f);
    setText(time, timeText(second));
}

// ---- Messages ----

void zUIGroupController::f_ShowMessage(const std::string& _message) {
    startSequence("i_f_ShowMessage", i_f_ShowMessage(_message));
}

vl::Sequence zUIGroupController::i_f_ShowMessage(std::string _message) {
    setText(message, _message);
    co_await vl::Wait(1.0);
    setText(message, "");
}

// ---- Steering ----

void zUIGroupController::f_PointerDownPanelLeft() {
    if (zPlayer* p = zPlayer::instance.get())
        p->isMoveLeft = true;
    else
        absent("soul (zPlayer.instance)");
}
void zUIGroupController::f_PointerUpPanelLeft() {
    if (zPlayer* p = zPlayer::instance.get())
        p->isMoveLeft = false;
    else
        absent("soul (zPlayer.instance)");
}
void zUIGroupController::f_PointerDownPanelRight() {
    if (zPlayer* p = zPlayer::instance.get())
        p->isMoveRight = true;
    else
        absent("soul (zPlayer.instance)");
}
void zUIGroupController::f_PointerUpPanelRight() {
    if (zPlayer* p = zPlayer::instance.get())
        p->isMoveRight = false;
    else
        absent("soul (zPlayer.instance)");
}

// ---- Revival, menu, restart, next ----

void zUIGroupController::f_Revival_Yes() {
    auto* ads = engine().subsystem<vl::Ads>();
    if (!ads) {
        absent("advertising service");
        return;
    }
    // Only a video watched to the end revives; the soul is looked up when it
    // completes, as it may be gone by then.
    const vl::Ads::Rewarded r = ads->showRewardedVideo([] {
        if (zPlayer* p = zPlayer::instance.get()) p->f_Revival_Yes();
    });
    if (r != vl::Ads::Rewarded::Unavailable) return;
    // No video to be had: the player is never stuck. With no lives left
    // there is nothing to wait for: the soul's rule opens the ads panel.
    zPlayer* soul = zPlayer::instance.get();
    if (soul && soul->f_GetLife() <= 0) {
        soul->f_Revival_Yes();
        return;
    }
    if (!freeReviving_) startSequence("i_FreeRevival", i_FreeRevival());
}

void zUIGroupController::showFreeRevival(bool on) {
    setActive(revivalFallback, on);
    setActive(revivalHint, !on);
    if (vl::Entity* b = btn_Revive.get())
        if (auto* button = b->getComponent<vl::Button>()) button->interactable = !on;
}

vl::Sequence zUIGroupController::i_FreeRevival() {
    freeReviving_ = true;
    engine().log.info("zUIGroupController: no rewarded video; free revival in " +
                      std::to_string(freeRevivalSeconds) + " s");
    showFreeRevival(true);
    for (int left = std::max(1, freeRevivalSeconds); left > 0; --left) {
        setText(revivalCountdown, std::to_string(left));
        co_await vl::Wait(1.0);
    }
    showFreeRevival(false);
    freeReviving_ = false;
    // Revived meanwhile (the development key) or gone: nothing to do.
    if (zPlayer* soul = zPlayer::instance.get(); soul && soul->isDead) soul->f_Revival_Yes();
}

void zUIGroupController::f_BackToMenu() {
    interstitial("main");
    setActive(gomainpanel, true);
}

void zUIGroupController::gomainsure() {
    interstitial("main");
    setActive(gomainpanel, false);
    if (zGameController* g = zGameController::instance.get())
        g->f_BackToMenu();
    else
        absent("referee (zGameController.instance)");
}

void zUIGroupController::f_replay() {
    interstitial("main");
    setActive(restartpanel, true);
}

void zUIGroupController::restartsure() {
    interstitial("main");
    setActive(restartpanel, false);
    engine().scenes.load(engine().scenes.activeName());
}

void zUIGroupController::f_CloseConfirmations() {
    setActive(restartpanel, false);
    setActive(gomainpanel, false);
}

void zUIGroupController::f_NextLevel() {
    if (zGameController* g = zGameController::instance.get())
        g->f_NextLevel();
    else
        absent("referee (zGameController.instance)");
}

void zUIGroupController::f_NextCircle() {
    if (zGameController* g = zGameController::instance.get())
        g->f_NextCircle();
    else
        absent("referee (zGameController.instance)");
}

void zUIGroupController::f_BossWarning_Ready() {
    if (zGameController* g = zGameController::instance.get())
        g->f_BossWarning_Ready();
    else
        absent("referee (zGameController.instance)");
}

void zUIGroupController::f_TestMode() {
    zPlayer* p = zPlayer::instance.get();
    if (!p) {
        absent("soul (zPlayer.instance)");
        return;
    }
    setTestModeAlpha(p->f_TestMode() ? 1.0f : 0.2f);
}

// ---- Stars and win panels ----

void zUIGroupController::SetStar() {
    const zMapController* map = zMapController::instance.get();
    const int l = map ? map->IDLevelChoose : 0;
    int deaths = 0;
    if (const zPlayer* p = zPlayer::instance.get())
        deaths = p->deathCount;
    else
        absent("soul (zPlayer.instance)");
    const int n = starRule(l, deaths, second);
    engine().log.info("SetStar");
    engine().log.info("Startcount " + std::to_string(n));
    if (Stars.size() < 6)
        engine().log.error("zUIGroupController on " + entity().path() + ": Stars holds " +
                           std::to_string(Stars.size()) +
                           " images, six are needed; lighting those present");
    for (int row = 0; row < 2; ++row)
        for (int i = 0; i < n; ++i) {
            const std::size_t k = static_cast<std::size_t>(row) * 3 + static_cast<std::size_t>(i);
            if (k >= Stars.size()) continue;
            if (vl::Image* img = Stars[k].get()) img->sprite = StarON;
        }
}

void zUIGroupController::openWinPanel(const char* logLine, bool nextCircle) {
    engine().log.info(logLine);
    zPlayer* p = zPlayer::instance.get();
    if (p && p->isDead) return;
    if (p)
        p->isWin = true;
    else
        absent("soul (zPlayer.instance)");
    if (const zMapController* map = zMapController::instance.get()) {
        if (!nextCircle && map->isTheLastLevel(map->IDCircleChoose))
            setActive(btn_NextLevel, false);
        if (nextCircle && map->IDCircleChoose == zMapController::kLastCircle)
            setActive(btn_NextCircle, false);
    }
    f_PanelRevival_TurnOff();
    f_PanelAds_TurnOFF();
    f_PausePanel_TurnOff();
    f_TutorialPanel_TurnOff();
    if (nextCircle)
        setActive(panel_WinToNextCircle, true);
    else
        setActive(panel_Win, true);
}

void zUIGroupController::f_WinPanel_TurnOn() { openWinPanel("win===========", false); }

void zUIGroupController::f_WinPanelToNextCircle_TurnOn() {
    openWinPanel("win===========2222222", true);
}

void zUIGroupController::f_BossWarningPanel_TurnOn() {
    if (const zPlayer* p = zPlayer::instance.get(); p && p->isDead) return;
    f_PanelRevival_TurnOff();
    f_PanelAds_TurnOFF();
    f_PausePanel_TurnOff();
    f_TutorialPanel_TurnOff();
    setActive(panel_BossWarning, true);
}

// ---- Panels ----

void zUIGroupController::f_TutorialPanel_TurnOn() {
    interstitial("show");
    setActive(panel_Tutorial, true);
}

void zUIGroupController::f_TutorialPanel_TurnOff() {
    interstitial("show");
    setActive(panel_Tutorial, false);
}

void zUIGroupController::f_PausePanel_TurnOn() {
    f_TutorialPanel_TurnOff();
    setActive(panel_Pause, true);
}

void zUIGroupController::f_PausePanel_TurnOff() { setActive(panel_Pause, false); }

void zUIGroupController::f_PanelRevival_TurnOn() {
    f_PanelAds_TurnOFF();
    f_PausePanel_TurnOff();
    f_TutorialPanel_TurnOff();
    setActive(panel_Revival, true);
}

void zUIGroupController::f_PanelRevival_TurnOff() { setActive(panel_Revival, false); }

void zUIGroupController::f_PanelAds_TurnON() { setActive(panel_Ads, true); }

void zUIGroupController::f_PanelAds_TurnOFF() { setActive(panel_Ads, false); }

void zUIGroupController::f_PanelRevival_TurnOnAnimated() {
    startSequence("i_f_PanelRevival_TurnOn", i_f_PanelRevival_TurnOn());
}

vl::Sequence zUIGroupController::i_f_PanelRevival_TurnOn() {
    f_PanelAds_TurnOFF();
    f_PausePanel_TurnOff();
    f_TutorialPanel_TurnOff();
    // Only the animated entities active right now restart: a closed panel has none.
    std::vector<vl::Ref<vl::Entity>> restarted;
    if (vl::Entity* panel = panel_Revival.get()) {
        for (vl::Animator* a : panel->getComponentsInChildren<vl::Animator>())
            if (&a->entity() != &entity()) restarted.emplace_back(&a->entity());
    }
    for (auto& e : restarted)
        if (e) e->setActive(false);
    setActive(panel_Revival, true);
    co_await vl::Wait(1.0);
    for (auto& e : restarted)
        if (e) e->setActive(true);
}

// ---- Sound, rating, leaderboard ----

void zUIGroupController::f_Sound() {
    auto* audio = engine().subsystem<vl::Audio>();
    bool turnOff;
    if (vl::Image* img = btn_Sound.get()) {
        turnOff = img->sprite == SoundOn;
        img->sprite = turnOff ? SoundOff : SoundOn;
    } else {  // its entity gone: the volume alone says
        turnOff = audio && audio->listenerVolume() > 0;
    }
    if (audio) audio->setListenerVolume(turnOff ? 0.0f : 1.0f);
}

void zUIGroupController::f_rate() {
    const std::string url = engine().setting("rate_url");
    if (url.empty()) {
        engine().log.warn(
            "zUIGroupController: no rating address (setting rate_url); nothing opened");
        return;
    }
    vl::Device::openURL(engine(), url);
}

void zUIGroupController::f_Leaderboard() {
    // The leaderboard client is long-lived and may be absent (a level started
    // on its own).
    if (LeaderBoardController* board = LeaderBoardController::instance.get())
        board->OpenLeaderboards();
    else
        engine().log.warn("zUIGroupController: no LeaderBoardController; leaderboards not opened");
}
