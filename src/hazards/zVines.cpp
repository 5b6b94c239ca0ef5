/*
 * Start looks up the line renderer on its own entity, and LateUpdate writes both end points, doing
 * nothing while either the line or the base is absent.
 */
#include "hazards/zVines.hpp"

#include "platform/engine.hpp"

void zVines::describe(vl::Fields<zVines>& f) {
    f.field("line", &zVines::line, vl::Private).field("Bottom", &zVines::Bottom, vl::Required);
}
VL_REGISTER(zVines)

void zVines::Start() {
    line = getComponent<vl::LineRenderer>();
    if (!line)
        engine().log.error("zVines at \"" + entity().path() + "\": no LineRenderer on this entity");
    // LateUpdate writes points 0 and 1, so a shorter line is grown to two; a longer one keeps its
    // count.
    if (vl::LineRenderer* l = line.get(); l && l->positionCount() < 2) l->setPositionCount(2);
}

void zVines::LateUpdate() {
    vl::LineRenderer* l = line.get();
    vl::Entity* base = Bottom.get();
    if (!l || !base) return;
    l->setPosition(0, base->position());
    l->setPosition(1, entity().position());
}
