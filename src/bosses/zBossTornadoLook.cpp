/*
 * Checks its own entity's tag in the late update and swaps the two sprites only when the answer
 * differs from the one last shown.
 */
#include "bosses/zBossTornadoLook.hpp"

void zBossTornadoLook::describe(vl::Fields<zBossTornadoLook>& f) {
    f.field("cold", &zBossTornadoLook::cold).field("hot", &zBossTornadoLook::hot);
}
VL_REGISTER(zBossTornadoLook)

void zBossTornadoLook::LateUpdate() {
    const bool isHot = entity().compareTag("Enemy");
    if (isHot == shownHot) return;
    shownHot = isHot;
    vl::setActive(cold, !isHot);
    vl::setActive(hot, isHot);
}
