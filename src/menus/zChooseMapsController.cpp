/*
 * Drives the chooser by switching panels on and off around two timed sequences, one dropping the
 * circle buttons to reveal a level group and one bringing them back. A choice goes circle, level,
 * confirmation: f_LoadCircle and f_LoadLevel write the selection to zMapController, and sure()
 * then loads the scene that reads it. The selection is therefore shared through the store and not
 * passed along with the load.
 */
#include "menus/zChooseMapsController.hpp"

#include "menus/scene_names.hpp"
#include "platform/ads.hpp"
#include "platform/animation.hpp"
#include "platform/engine.hpp"
#include "progress/zMapController.hpp"

vl::SceneInstance<zChooseMapsController> zChooseMapsController::instance;

void zChooseMapsController::describe(vl::Fields<zChooseMapsController>& f) {
    f.field("Intro", &zChooseMapsController::Intro)
        .field("Circles", &zChooseMapsController::Circles)
        .field("Levels", &zChooseMapsController::Levels)
        .field("btn_Circle", &zChooseMapsController::btn_Circle)
        .field("Levels_Group", &zChooseMapsController::Levels_Group)
        .field("lvpanel", &zChooseMapsController::lvpanel)
        .op("f_LoadCircle", &zChooseMapsController::f_LoadCircle)
        .op("f_UnLoadCircles", &zChooseMapsController::f_UnLoadCircles)
        .op("f_LoadLevel", &zChooseMapsController::f_LoadLevel)
        .op("sure", &zChooseMapsController::sure)
        .op("f_ReplayIntro", &zChooseMapsController::f_ReplayIntro)
        .op("f_ResetPlayerpref", &zChooseMapsController::f_ResetPlayerpref);
}
VL_REGISTER(zChooseMapsController)

void zChooseMapsController::Start() {
    engine().time.setTargetFrameRate(60);
    instance.claim(this);
    zMapController* store = zMapController::instance.get();
    if (!store) {
        engine().log.error(
            "zChooseMapsController: the progress store (zMapController) is missing; the chooser "
            "shows a first run and "
            "keeps no selection (start the game from its first scene)");
    } else if (!store->isStartIntro) {
        // The flag is kept in the store and not here, so a chooser opened again with the same
        // store leaves the intro closed.
        store->isStartIntro = true;
        setActive(Intro, true);
    }
    setActive(Circles, true);
    setActive(Levels, false);
}

// The index must be within btn_Circle. A button that is unset or has no Animator is skipped, while
// the calling sequence still spends its 0.1 s on it.
void zChooseMapsController::playOnCircle(std::size_t i, const char* state) {
    vl::Entity* b = btn_Circle[i].get();
    if (!b) return;
    if (vl::Animator* anim = b->getComponent<vl::Animator>()) anim->play(state);
}

void zChooseMapsController::f_LoadCircle(int id) {
    // A second press drops the running sequence, so two of them do not switch the panels in turn.
    stopSequence("i_f_LoadCircle");
    startSequence("i_f_LoadCircle", i_f_LoadCircle(id));
}

vl::Sequence zChooseMapsController::i_f_LoadCircle(int id) {
    vl::requestInterstitial("main");
    if (zMapController* store = zMapController::instance.get()) store->SetIDCircle(id);
    for (std::size_t i = 0; i < btn_Circle.size(); ++i) {
        playOnCircle(i, "Popup_Fall");
        co_await vl::Wait(0.1);
    }
    // Lets the last button finish falling before the group is hidden. With 9 buttons the last
    // starts at 0.8 s, and the panels change at 9 * 0.1 + 0.9 = 1.8 s.
    co_await vl::Wait(0.9);
    // The range is tested before the slot is read, and a slot within range whose reference is
    // unset also counts as no group.
    const bool hasGroup = id >= 0 && static_cast<std::size_t>(id) < Levels_Group.size() &&
                          Levels_Group[static_cast<std::size_t>(id)];
    if (!hasGroup) {
        // Nothing to show for this circle: bring the circles back.
        engine().log.error("zChooseMapsController: circle " + std::to_string(id) +
                           " has no level group; showing the circles again");
        // Started directly, since f_UnLoadCircles would ask for a second interstitial.
        stopSequence("i_f_UnLoadCircles");
        startSequence("i_f_UnLoadCircles", i_f_UnLoadCircles());
        co_return;
    }
    setActive(Circles, false);
    // All groups are closed first, or the circle shown before would stay open beside the new one.
    for (const auto& g : Levels_Group) setActive(g, false);
    setActive(Levels_Group[static_cast<std::size_t>(id)], true);
    setActive(Levels, true);
}

void zChooseMapsController::f_UnLoadCircles() {
    vl::requestInterstitial("main");
    stopSequence("i_f_UnLoadCircles");
    startSequence("i_f_UnLoadCircles", i_f_UnLoadCircles());
}

vl::Sequence zChooseMapsController::i_f_UnLoadCircles() {
    setActive(Levels, false);
    setActive(Circles, true);
    for (std::size_t i = 0; i < btn_Circle.size(); ++i) {
        playOnCircle(i, "Popup_Up");
        co_await vl::Wait(0.1);
    }
}

// Selects without loading: the load waits for sure(). The confirmation opens even when the store
// is missing.
void zChooseMapsController::f_LoadLevel(int idLevel) {
    if (zMapController* store = zMapController::instance.get())
        store->SetIDLevel(idLevel);
    else
        engine().log.error(
            "zChooseMapsController: the progress store (zMapController) is missing; level " +
            std::to_string(idLevel) + " cannot be selected");
    vl::requestInterstitial("main");
    setActive(lvpanel, true);
}

void zChooseMapsController::sure() {
    setActive(lvpanel, false);
    vl::requestInterstitial("main");
    scene_names::load(scene_names::kLoading02, "zChooseMapsController");
}

void zChooseMapsController::f_ReplayIntro() {
    vl::requestInterstitial("main");
    setActive(Intro, true);
}

// Clears the engine's preferences as a whole, not just the entries for levels.
void zChooseMapsController::f_ResetPlayerpref() { engine().prefs.deleteAll(); }
