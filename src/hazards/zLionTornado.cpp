/*
 * Runs an attack in two separate halves. The sequence i_Attack plays the opening sound, sets the
 * animator's trigger and holds isAttack for a fixed time; InitTornado, called by name, makes the
 * tornado and plays its own sound. Only the trigger zone consults isAttack.
 */
#include "hazards/zLionTornado.hpp"

#include "level/zPlayer.hpp"
#include "platform/animation.hpp"
#include "platform/engine.hpp"

void zLionTornado::describe(vl::Fields<zLionTornado>& f) {
    f.field("prefab_Tornado", &zLionTornado::prefab_Tornado)
        .field("Pos_InitTornado", &zLionTornado::Pos_InitTornado)
        .field("sizeTornado", &zLionTornado::sizeTornado)
        .field("sound_FallBack", &zLionTornado::sound_FallBack)
        .field("sound_Jump", &zLionTornado::sound_Jump)
        .field("sound_Attack", &zLionTornado::sound_Attack)
        .field("isAttack", &zLionTornado::isAttack, vl::Private)
        .op("Attack", &zLionTornado::Attack)
        .op("InitTornado", &zLionTornado::InitTornado);
}
VL_REGISTER(zLionTornado)

void zLionTornado::OnTriggerEnter(vl::Collider& other) {
    if (!other.entity().compareTag("Player")) return;
    zPlayer* soul = zPlayer::instance.get();
    if (!soul || soul->isDead || isAttack) return;
    startSequence("i_Attack", i_Attack());
}

void zLionTornado::Attack() { startSequence("i_Attack", i_Attack()); }

void zLionTornado::play(const vl::SoundRef& clip) {
    if (!clip) return;
    if (auto* audio = engine().subsystem<vl::Audio>())
        audio->playClipAtPoint(clip, entity().position());
}

// The flag is set before the first wait, so a zone entry during the 1.5 s is turned away. It is
// cleared by time and not by the animation's end.
vl::Sequence zLionTornado::i_Attack() {
    isAttack = true;
    play(sound_FallBack);
    if (vl::Animator* anim = getComponent<vl::Animator>()) anim->setTrigger("IsAttack");
    co_await vl::Wait(1.5);
    isAttack = false;
}

void zLionTornado::InitTornado() {
    vl::Entity* spawn = Pos_InitTornado.get();
    const vl::vec3 at = spawn ? spawn->position() : entity().position();
    vl::Entity* t = engine().instantiate(prefab_Tornado, at, entity().rotation());
    if (!t) return;
    const float s = sizeTornado;
    // Only x takes the creature's own scale, sign included: with sizeTornado 0.7 and a creature x
    // scale of -1 the tornado gets (-0.7, 0.7, 0.7). zTornado picks its direction from that sign.
    t->setLocalScale(vl::vec3(s * entity().localScale().x, s, s));
    play(sound_Attack);
}
