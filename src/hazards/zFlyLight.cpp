/*
 * Awake gathers the path points, and Update moves the light along a curve through three of them,
 * chosen by FirstPos, SecondPos and ThirdPos. When time passes 1, all three indices step on by
 * two, so the old third point becomes the new first.
 */
#include "hazards/zFlyLight.hpp"

#include <algorithm>
#include <string>

#include "platform/engine.hpp"

void zFlyLight::describe(vl::Fields<zFlyLight>& f) {
    f.field("flylight", &zFlyLight::flylight)
        .field("parent", &zFlyLight::parent, vl::Required)
        .field("childs", &zFlyLight::childs, vl::Private)
        .field("minRandomRange", &zFlyLight::minRandomRange)
        .field("maxRandomRange", &zFlyLight::maxRandomRange)
        .field("speed", &zFlyLight::speed)
        .field("time", &zFlyLight::time)
        .field("FirstPos", &zFlyLight::FirstPos)
        .field("SecondPos", &zFlyLight::SecondPos)
        .field("ThirdPos", &zFlyLight::ThirdPos);
}
VL_REGISTER(zFlyLight)

void zFlyLight::Awake() {
    childs.clear();
    if (!parent) return;
    // Must precede hiding the parent, since only active descendants are collected.
    vl::collectActiveDescendants(*parent, childs);
    parent->setActive(false);
}

// Steps by two around the list, for an index already within it. With 5 points the triples run 0 1
// 2, 2 3 4, 4 0 1, 1 2 3, 3 4 0 and then 0 1 2 again.
int zFlyLight::nextIndex(int index) const {
    const int n = static_cast<int>(childs.size());
    const int next = index + 2;
    if (next == n) return 0;
    if (next > n) return 1;
    return next;
}

void zFlyLight::Update() {
    time += engine().time.deltaTime() * speed;
    const int n = static_cast<int>(childs.size());
    auto valid = [n](int i) { return i >= 0 && i < n; };
    if (!flylight || !valid(FirstPos) || !valid(SecondPos) || !valid(ThirdPos)) {
        if (!warned_) {
            engine().log.error("zFlyLight at \"" + entity().path() +
                               "\": needs flylight and a path of at least 3 points (has " +
                               std::to_string(n) + ")");
            warned_ = true;
        }
        return;
    }
    const vl::Entity* a = childs[static_cast<std::size_t>(FirstPos)].get();
    const vl::Entity* b = childs[static_cast<std::size_t>(SecondPos)].get();
    const vl::Entity* c = childs[static_cast<std::size_t>(ThirdPos)].get();
    // If a point has been destroyed the light holds still, but time runs on to the next segment.
    if (a && b && c) {
        const float t = time;
        // The weights sum to 1: at t = 0.5 they are 0.25, 0.5 and 0.25, so the middle point bends
        // the path without being touched.
        const float u = 1 - t;
        flylight->setPosition(u * u * a->position() + 2 * t * u * b->position() +
                              t * t * c->position());
    }
    if (time > 1) {
        // The overshoot is dropped: 1.03 restarts at 0, not 0.03.
        time = 0;
        FirstPos = nextIndex(FirstPos);
        SecondPos = nextIndex(SecondPos);
        ThirdPos = nextIndex(ThirdPos);
    }
}

vl::vec3 zFlyLight::randomNewPos() {
    vl::Random& r = engine().random;
    // Sorted so that the two limits may be set in either order.
    const float lo = std::min(minRandomRange, maxRandomRange);
    const float hi = std::max(minRandomRange, maxRandomRange);
    return vl::vec3(r.range(lo, hi), r.range(lo, hi), r.range(lo, hi));
}
