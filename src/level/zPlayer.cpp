/*
 * Steers the soul and carries it through poison, wind, bounces, death and revival. Update turns
 * keys and gamepad buttons into isMoveLeft and isMoveRight, and FixedUpdate turns those flags into
 * a velocity unless isDead or isLoseControl is set. OnTriggerEnter chooses the effect by the tag
 * of what was touched and starts the timed sequences for death, wind and bounce. f_Revival_Yes
 * ends a death: it spends a life, moves the soul to its checkpoint and clears isDead, which lets
 * steering and the trigger effects work again.
 */
#include "level/zPlayer.hpp"

#include <glm/geometric.hpp>
#include <string>

#include "level/zSoundController.hpp"
#include "level/zUIGroupController.hpp"
#include "platform/engine.hpp"
#include "platform/leaderboard.hpp"
#include "platform/ui.hpp"
#include "progress/zMapController.hpp"

vl::SceneInstance<zPlayer> zPlayer::instance;

void zPlayer::describe(vl::Fields<zPlayer>& f) {
    f.field("PS_Normal", &zPlayer::PS_Normal)
        .field("PS_Poison", &zPlayer::PS_Poison)
        .field("NormalPlayer", &zPlayer::NormalPlayer)
        .field("DeadPlayer", &zPlayer::DeadPlayer)
        .field("img", &zPlayer::img)
        .field("checkPoint", &zPlayer::checkPoint)
        .field("DeadSoundEffect", &zPlayer::DeadSoundEffect)
        .field("isMoveLeft", &zPlayer::isMoveLeft)
        .field("isMoveRight", &zPlayer::isMoveRight)
        .field("isDead", &zPlayer::isDead)
        .field("isPoisoned", &zPlayer::isPoisoned)
        .field("isLoseControl", &zPlayer::isLoseControl)
        .field("isWin", &zPlayer::isWin)
        .field("isTestMode", &zPlayer::isTestMode)
        .field("deathCount", &zPlayer::deathCount)
        .field("mRigid", &zPlayer::mRigid, vl::Private)
        .field("isGetLife_", &zPlayer::isGetLife_)
        .field("timePoison", &zPlayer::timePoison)
        .field("life", &zPlayer::life, vl::Private)
        .op("f_PointerDownPanelLeft", &zPlayer::f_PointerDownPanelLeft)
        .op("f_PointerUpPanelLeft", &zPlayer::f_PointerUpPanelLeft)
        .op("f_PointerDownPanelRight", &zPlayer::f_PointerDownPanelRight)
        .op("f_PointerUpPanelRight", &zPlayer::f_PointerUpPanelRight)
        .op("Dead_ShowRevival", &zPlayer::Dead_ShowRevival)
        .op("f_Revival_Yes", &zPlayer::f_Revival_Yes)
        .op("f_TestMode", &zPlayer::testModeOp)
        .op("f_IncreaseLife_SkipAds", &zPlayer::f_IncreaseLife_SkipAds)
        .op("f_IncreaseLife_VideoAds", &zPlayer::f_IncreaseLife_VideoAds);
}
VL_REGISTER(zPlayer)

namespace {

void showLife(int life) {
    zUIGroupController* hud = zUIGroupController::instance.get();
    if (!hud) return;
    if (vl::Text* t = hud->life.get()) t->text = std::to_string(life);
}

// What steers, beside the touch halves: the keys (A / D, the arrows) and the
// gamepad (a shoulder or the left stick).
struct SteerInputs {
    const char* keys[2];
    const char* buttons[2];
};
constexpr SteerInputs kLeftInputs{{"A", "LEFT"}, {"LEFTSHOULDER", "STICKLEFT"}};
constexpr SteerInputs kRightInputs{{"D", "RIGHT"}, {"RIGHTSHOULDER", "STICKRIGHT"}};

// Any of them pressed this frame sets the flag; one let go clears it unless
// another of them is still held (a lone A behaves exactly as A always did).
void steerFrom(const vl::Input& in, const SteerInputs& s, bool& flag) {
    // All inputs are gathered before the flag is touched. If none was pressed or let go this frame
    // the flag stays as it is, so idle keys do not clear a flag set from elsewhere.
    bool down = false, up = false, held = false;
    for (const char* k : s.keys) {
        down |= in.getKeyDown(k);
        up |= in.getKeyUp(k);
        held |= in.getKey(k);
    }
    for (const char* b : s.buttons) {
        down |= in.getButtonDown(b);
        up |= in.getButtonUp(b);
        held |= in.getButton(b);
    }
    if (down) flag = true;
    // Runs after the press, so a key pressed and let go within one frame leaves the flag cleared.
    if (up && !held) flag = false;
}

// Destroys a death burst once its time is up.
vl::Sequence destroyAfter(vl::Ref<vl::Entity> e, double seconds) {
    // The burst may be gone by the end of the wait, so the reference is resolved only afterwards.
    co_await vl::Wait(seconds);
    if (vl::Entity* p = e.get()) p->destroy();
}

}  // namespace

// Levels up to 3 give 5 lives, 4 to 6 give 4, and from 7 on 3.
int zPlayer::livesForLevel(int levelIndex) {
    if (levelIndex <= 3) return 5;
    if (levelIndex <= 6) return 4;
    return 3;
}

void zPlayer::Awake() { instance.claim(this); }

void zPlayer::Start() {
    // Without a map the life count keeps the value it had and the HUD is not written.
    if (zMapController* map = zMapController::instance.get()) {
        life = livesForLevel(map->IDLevelChoose);
        showLife(life);
    }
    mRigid = getComponent<vl::Rigidbody2D>();
    if (!mRigid)
        engine().log.warn("zPlayer: no Rigidbody2D on " + entity().path() +
                          "; steering does nothing");
    // When there is a sound controller, its clip replaces the one set on this component.
    if (zSoundController* bank = zSoundController::instance.get())
        DeadSoundEffect = bank->DeadSoundEffect;
    isMoveLeft = false;
    isMoveRight = false;
    setActive(NormalPlayer, true);
    setActive(PS_Normal, true);
    setActive(PS_Poison, false);
}

void zPlayer::Update() {
    const vl::Input& in = engine().input;
    steerFrom(in, kLeftInputs, isMoveLeft);
    steerFrom(in, kRightInputs, isMoveRight);
    if (in.getKeyUp("M")) {
        // A development revive: this run no longer counts for world boards.
        if (auto* lb = engine().subsystem<vl::Leaderboards>())
            lb->markRunUnranked("development key M");
        f_Revival_Yes();
    }
    if (in.getKeyUp("N")) {
        if (zUIGroupController* hud = zUIGroupController::instance.get())
            hud->f_TestMode();
        else
            f_TestMode();
    }
}

void zPlayer::FixedUpdate() {
    // The poison timer below stands still too while the soul is dead or swept away, so that time
    // does not use up the poison.
    if (isDead || isLoseControl) return;
    if (isPoisoned) {
        timePoison -= engine().time.fixedDeltaTime();
        if (timePoison < 0) detoxify();
        // This tick still steers poisoned.
        steer(true);
        return;
    }
    steer(false);
}

// Sets the velocity outright instead of adding to it. Poison swaps the sides and slows the soul:
// holding left gives x -1.5, y 3 normally, but x 1, y 2 when poisoned. Both sides together go
// straight up.
void zPlayer::steer(bool poisoned) {
    vl::vec2 v;
    if (isMoveLeft && isMoveRight)
        v = {0.0f, poisoned ? 2.4f : 3.0f};
    else if (isMoveLeft)
        v = poisoned ? vl::vec2{1.0f, 2.0f} : vl::vec2{-1.5f, 3.0f};
    else if (isMoveRight)
        v = poisoned ? vl::vec2{-1.0f, 2.0f} : vl::vec2{1.5f, 3.0f};
    else
        return;  // nothing held: the body keeps its velocity
    if (vl::Rigidbody2D* rb = mRigid.get()) rb->setVelocity(v);
}

// Test mode shields the soul from enemies, wind and bounces, but not from poison, and checkpoints
// still count. A win shields it from enemies only.
void zPlayer::OnTriggerEnter(vl::Collider& other) {
    vl::Entity& o = other.entity();
    const std::string& tag = o.tag();
    if ((tag == "Enemy" || tag == "Boss") && !isTestMode && !isWin && !isDead) {
        // Set at once, so touching a second enemy before the revival does not count as another
        // death.
        isDead = true;
        ++deathCount;
        if (!isGetLife_) engine().log.info("死亡");
        if (DeadSoundEffect)
            if (auto* audio = engine().subsystem<vl::Audio>())
                audio->playClipAtPoint(DeadSoundEffect, entity().position());
        startSequence("i_Dead_ShowRevival", i_Dead_ShowRevival());
    }
    // The entity is kept, not its position, so a revival goes to wherever a moving checkpoint is
    // by then.
    if (tag == "CheckPoint" && !isDead) checkPoint = &o;
    if (tag == "Orchid" && !isDead) {
        // Another orchid starts the five seconds afresh; it does not add to what is left.
        timePoison = 5;
        isPoisoned = true;
        setActive(PS_Normal, false);
        setActive(PS_Poison, true);
    }
    // The sign of the tornado's x scale gives the direction: positive blows right, zero or
    // negative left.
    if (tag == "Tornado" && !isTestMode && !isDead)
        startSequence("i_Windy", i_Windy(o.localScale().x > 0));
    if (tag == "TornadoBounce" && !isTestMode && !isDead) {
        // i_Bounce holds isLoseControl for a second; without it, held steering would overwrite the
        // reflected velocity at the next tick.
        startSequence("i_Bounce", i_Bounce());
        if (vl::Rigidbody2D* rb = mRigid.get()) {
            const vl::vec2 cur = rb->velocity();
            vl::vec3 v(cur.x, cur.y, 0.0f);
            const float speed = glm::length(v);
            // Whatever the speed was, the bounce works with a length of 10.
            v = speed > 0 ? v / speed * 10.0f : vl::vec3(0.0f);  // at rest: no direction
            vl::vec3 n = entity().position() - o.position();
            const float dist = glm::length(n);
            n = dist > 0 ? n / dist : vl::vec3(0.0f);  // same centre: no normal, nothing reflected
            // Mirrors v about the line from the tornado's centre to the soul. Falling straight
            // onto it, v = (0, -10) and n = (0, 1) give a dot product of -10, so r = (0, -10) + 20
            // * (0, 1) = (0, 10), straight back up.
            const vl::vec3 r = v - 2.0f * glm::dot(v, n) * n;
            rb->setVelocity({r.x, r.y});
        }
    }
}

void zPlayer::Dead_ShowRevival() { startSequence("i_Dead_ShowRevival", i_Dead_ShowRevival()); }

vl::Sequence zPlayer::i_Dead_ShowRevival() {
    setActive(NormalPlayer, false);
    if (DeadPlayer) {
        // The burst is timed by a sequence of its own, so its two seconds do not hold up the
        // revival panel.
        if (vl::Entity* burst =
                engine().instantiate(DeadPlayer, entity().position(), vl::quat(1, 0, 0, 0)))
            startSequence(destroyAfter(vl::Ref<vl::Entity>(burst), 2.0));
    }
    if (zUIGroupController* hud = zUIGroupController::instance.get())
        hud->f_PanelRevival_TurnOn();
    else
        engine().log.warn("zPlayer: no HUD to open the revival panel");
    co_await vl::Wait(0.01);
}

// Both refusals, no life left and no checkpoint, come before any change to the count or the soul's
// place, so a refused revival costs nothing.
void zPlayer::f_Revival_Yes() {
    zUIGroupController* hud = zUIGroupController::instance.get();
    if (life <= 0) {
        isGetLife_ = true;
        if (hud)
            hud->f_PanelAds_TurnON();
        else
            engine().log.warn("zPlayer: no HUD to open the ads panel");
        return;
    }
    vl::Entity* cp = checkPoint.get();
    if (!cp) {
        // Nowhere to revive: keep the life and leave the soul as it is.
        engine().log.error("zPlayer: f_Revival_Yes without a checkPoint on " + entity().path() +
                           "; the soul is not revived");
        return;
    }
    --life;
    showLife(life);
    setActive(NormalPlayer, true);
    if (hud) hud->f_PanelRevival_TurnOff();
    // Ends any poison, so the soul does not come back with its sides swapped. The time left in
    // timePoison does not matter, as the next orchid sets it again.
    detoxify();
    entity().setPosition(cp->position());
    isDead = false;
}

// Returns the new state. Switching the mode on marks the run unranked, and switching it off again
// does not take that back here.
bool zPlayer::f_TestMode() {
    isTestMode = !isTestMode;
    if (isTestMode)
        if (auto* lb = engine().subsystem<vl::Leaderboards>()) lb->markRunUnranked("test mode");
    return isTestMode;
}

// Only adds lives and closes the ads panel; a dead soul stays dead until f_Revival_Yes is called
// again. The lives are added even without a HUD.
void zPlayer::increaseLife(int n) {
    life += n;
    if (zUIGroupController* hud = zUIGroupController::instance.get()) {
        showLife(life);
        hud->f_PanelAds_TurnOFF();
    }
}

void zPlayer::f_IncreaseLife_SkipAds() { increaseLife(3); }
void zPlayer::f_IncreaseLife_VideoAds() { increaseLife(5); }

void zPlayer::detoxify() {
    setActive(PS_Normal, true);
    setActive(PS_Poison, false);
    isPoisoned = false;
}

vl::Sequence zPlayer::i_Windy(bool isRight) {
    isLoseControl = true;
    // Set once: FixedUpdate does not steer while isLoseControl is set, so held keys cannot cancel
    // the gust during its second.
    if (vl::Rigidbody2D* rb = mRigid.get()) rb->setVelocity({isRight ? 15.0f : -15.0f, 5.0f});
    co_await vl::Wait(1.0);
    isLoseControl = false;
}

// Only takes the steering away for a second; the velocity itself is set in OnTriggerEnter.
vl::Sequence zPlayer::i_Bounce() {
    isLoseControl = true;
    co_await vl::Wait(1.0);
    isLoseControl = false;
}
