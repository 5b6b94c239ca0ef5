/*
 * Advances particle systems by hand with unscaled frame time while the time scale is near zero.
 * Update starts at the system found in Start, and advanceTree goes down through its children.
 */
#include "hazards/zUnScaleTimeParticleSystem.hpp"

#include "platform/engine.hpp"

void zUnScaleTimeParticleSystem::describe(vl::Fields<zUnScaleTimeParticleSystem>& f) {
    f.field("explosion", &zUnScaleTimeParticleSystem::explosion, vl::Private);
}
VL_REGISTER(zUnScaleTimeParticleSystem)

namespace {

// The system and every active one under it, each advanced without a restart.
void advanceTree(vl::Entity& e, float dt) {
    // An inactive entity ends the walk here, so its whole subtree is skipped.
    if (!e.activeSelf()) return;
    for (auto* ps : e.getComponents<vl::ParticleSystem>())
        if (ps->enabled()) ps->simulate(dt);
    for (const auto& ch : e.children()) advanceTree(*ch, dt);
}

}  // namespace

void zUnScaleTimeParticleSystem::Start() {
    explosion = entity().getComponent<vl::ParticleSystem>();
}

void zUnScaleTimeParticleSystem::Update() {
    // At a scale of exactly 0.01 or more nothing is added by hand, as the effect would otherwise
    // advance twice.
    if (engine().time.timeScale() >= 0.01f) return;
    if (vl::ParticleSystem* ps = explosion.get())
        advanceTree(ps->entity(), engine().time.unscaledDeltaTime());
}
