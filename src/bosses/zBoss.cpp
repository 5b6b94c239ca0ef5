#include "bosses/zBoss.hpp"

#include "platform/engine.hpp"
#include "platform/render.hpp"

vl::SceneInstance<zBoss> zBoss::instance;

void zBoss::describe(vl::Fields<zBoss>& f) {
    f.field("isAttack", &zBoss::isAttack)
        .field("HP", &zBoss::HP)
        .field("timeFill1HP", &zBoss::timeFill1HP)
        .field("timeBossDoesntHurt", &zBoss::timeBossDoesntHurt)
        .field("parentHP", &zBoss::parentHP)
        .field("mCamera", &zBoss::mCamera, vl::Private)
        .field("childsHP", &zBoss::childsHP, vl::Private)
        .field("maxHP", &zBoss::maxHP, vl::Private)
        .field("hurt", &zBoss::hurt)
        .field("dead", &zBoss::dead)
        .op("CallIEnumratorHPFillUp", &zBoss::CallIEnumratorHPFillUp);
}
VL_REGISTER(zBoss)

void zBoss::Awake() {
    if (vl::Camera* cam = vl::Camera::main.get()) mCamera = &cam->entity();
    maxHP = HP;
    getChildObjects_HPBar();
    instance.claim(this);
}

namespace {

// Depth first, the entity first. Activity is read from the entities' own
// flags: the bar may come later in the scene than the boss and so not be
// switched on in the hierarchy yet when the boss is created.
void collectSegments(const vl::Entity& e, std::vector<vl::Ref<vl::Animator>>& out) {
    if (!e.activeSelf()) return;
    for (vl::Animator* a : e.getComponents<vl::Animator>()) out.emplace_back(a);
    for (const auto& child : e.children()) collectSegments(*child, out);
}

}  // namespace

void zBoss::getChildObjects_HPBar() {
    childsHP.clear();
    if (vl::Entity* root = parentHP.get()) collectSegments(*root, childsHP);
}

void zBoss::OnTriggerEnter(vl::Collider& other) {
    if (other.entity().compareTag("Enemy") && !isAttack) startSequence("HP_Lost", HP_Lost());
}

vl::Sequence zBoss::HP_Lost() {
    isAttack = true;
    --HP;
    int marked = 0;
    for (std::size_t i = childsHP.size(); i-- > 0 && marked < 2;) {
        vl::Animator* seg = childsHP[i].get();
        if (!seg || seg->getBool("Lost")) continue;
        seg->setBool("Lost", true);
        if (++marked == 1) co_await vl::Wait(0.1);
    }
    if (HP == 0) {
        engine().log.info("Win");
        dead(true);
        co_return;  // isAttack stays set: a dead boss is never hit again
    }
    engine().log.info("Hurt");
    hurt(true);
    co_await vl::Wait(timeBossDoesntHurt);
    isAttack = false;
}

void zBoss::CallIEnumratorHPFillUp() { startSequence("HPFillUp", HPFillUp()); }

vl::Sequence zBoss::HPFillUp() {
    for (std::size_t i = 0; i < childsHP.size(); ++i) {
        if (vl::Animator* seg = childsHP[i].get()) seg->playInFirstLayer("HP_Fill");
        co_await vl::Wait(timeFill1HP);
    }
    co_await vl::Wait(timeFill1HP);
}
