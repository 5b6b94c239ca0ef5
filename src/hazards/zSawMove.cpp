/*
 * Turns marker points into an endless run of tween laps. Awake gathers the points, OnEnable picks
 * the path, and MoveStraight or MoveCircle builds a route for startLap, whose completion callback
 * calls the same method again. Marker positions are therefore read afresh for each lap.
 */
#include "hazards/zSawMove.hpp"

#include "platform/engine.hpp"

void zSawMove::describe(vl::Fields<zSawMove>& f) {
    f.field("Saw", &zSawMove::Saw, vl::Required)
        .field("parent", &zSawMove::parent, vl::Required)
        .field("childs", &zSawMove::childs, vl::Private)
        .field("TypeMove", &zSawMove::TypeMove)
        .field("speed", &zSawMove::speed);
}
VL_REGISTER(zSawMove)

void zSawMove::Awake() { getChildObjects(); }

void zSawMove::getChildObjects() {
    childs.clear();
    if (!parent) return;
    vl::collectActiveDescendants(*parent, childs);
    // Hidden only after the collection, which takes active descendants.
    parent->setActive(false);
}

void zSawMove::OnEnable() {
    if (TypeMove == 1)
        MoveCircle();
    else
        MoveStraight();
}

bool zSawMove::enoughPoints() {
    if (!Saw) return false;
    if (childs.size() < 2) {
        engine().log.error("zSawMove at \"" + entity().path() +
                           "\": the path needs at least two points, has " +
                           std::to_string(childs.size()));
        // With a single point there is no leg to travel, so the blade is just parked on it.
        if (!childs.empty() && childs[0]) Saw->setPosition(childs[0]->position());
        return false;
    }
    return true;
}

void zSawMove::MoveStraight() {
    lap_.kill();
    if (!enoughPoints()) return;
    std::vector<vl::vec3>& route = route_;
    route.clear();
    for (const auto& p : childs) route.push_back(p ? p->position() : vl::vec3(0));
    // Appends the way back without repeating the turning point: for points A, B, C the index runs
    // 1, 0 and the route becomes A, B, C, B, A. The test before the decrement keeps the unsigned
    // index from wrapping below 0.
    for (std::size_t i = childs.size() - 1; i-- > 0;) route.push_back(route[i]);
    startLap(route, &zSawMove::MoveStraight);
}

void zSawMove::MoveCircle() {
    lap_.kill();
    if (!enoughPoints()) return;
    std::vector<vl::vec3>& route = route_;
    route.clear();
    for (const auto& p : childs) route.push_back(p ? p->position() : vl::vec3(0));
    // Closes the loop: A, B, C becomes A, B, C, A, so the next lap starts where this one ended.
    route.push_back(route[0]);
    startLap(route, &zSawMove::MoveCircle);
}

void zSawMove::startLap(const std::vector<vl::vec3>& route, void (zSawMove::*again)()) {
    auto& tw = engine().tweens;
    Saw->setPosition(route[0]);
    lap_ = tw.sequence();
    for (std::size_t i = 1; i < route.size(); ++i) lap_.append(tw.move(Saw.get(), route[i], speed));
    // The callback holds a Ref instead of a bare pointer, because the component may be gone by the
    // time the lap ends; get() is then null and no new lap starts.
    vl::Ref<zSawMove> self(this);
    lap_.onComplete([self, again] {
        if (zSawMove* s = self.get()) (s->*again)();
    });
}
