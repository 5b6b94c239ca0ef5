/*
 * Builds the rope once in Start, then only redraws it. Start measures the length, turns it into a
 * number of links, creates them from the top down and puts the end piece last; SetupDot ties each
 * piece to the one before through previous_Rigid, so the order of calls is the order of the chain.
 * Update copies the pieces' positions into the line.
 */
#include "hazards/zRope.hpp"

#include <cmath>
#include <string>

#include "platform/engine.hpp"

void zRope::describe(vl::Fields<zRope>& f) {
    f.field("pos", &zRope::pos)
        .field("line", &zRope::line)
        .field("prefab_Rope", &zRope::prefab_Rope)
        .field("LastRope", &zRope::LastRope, vl::Required)
        .field("previous_Rigid", &zRope::previous_Rigid)
        .field("distanceBetweenDot", &zRope::distanceBetweenDot)
        .field("distance", &zRope::distance)
        .field("AmountOfRope", &zRope::AmountOfRope);
}
VL_REGISTER(zRope)

void zRope::Start() {
    vl::Entity& anchor = entity();
    const std::string where = "zRope at \"" + anchor.path() + "\": ";
    if (!LastRope) return;
    const vl::vec3 top = anchor.position();
    const vl::vec3 end = LastRope->position();
    distance = std::hypot(end.x - top.x, end.y - top.y);
    // Halves go to the even neighbour (the default rounding mode).
    const float links =
        distanceBetweenDot > 0 ? std::nearbyint(distance / distanceBetweenDot) : 0.0f;
    // Written as !(x > 0) so that a NaN spacing is refused too. The checks come before the cast to
    // int, which is undefined for a value that does not fit. Exactly kMaxLinks links still pass.
    if (!(distanceBetweenDot > 0) || !std::isfinite(links) ||
        links > static_cast<float>(kMaxLinks)) {
        engine().log.error(where + "cannot hang " + std::to_string(distance) +
                           " units of rope at a spacing of " + std::to_string(distanceBetweenDot) +
                           " (at most " + std::to_string(kMaxLinks) + " links)");
        AmountOfRope = 0;
        return;
    }
    // A length of 1 at a spacing of 0.15 gives 6.67, so 7 links. A length below half the spacing
    // gives 0, and the end piece then hangs directly from the anchor.
    AmountOfRope = static_cast<int>(links);

    line = vl::Ref<vl::LineRenderer>(anchor.getComponent<vl::LineRenderer>());
    if (line) {
        // Update writes world positions, so the line must not apply the anchor's transform to
        // them.
        line->worldSpace = true;
        // Two points more than there are links, for the anchor and the end piece: 7 links need 9
        // points, numbered 0 to 8.
        line->setPositionCount(AmountOfRope + 2);
    } else {
        engine().log.error(where + "the anchor has no LineRenderer");
    }
    previous_Rigid = vl::Ref<vl::Rigidbody2D>(anchor.getComponent<vl::Rigidbody2D>());
    if (!previous_Rigid) engine().log.error(where + "the anchor has no Rigidbody2D");

    pos.clear();
    pos.reserve(static_cast<std::size_t>(AmountOfRope) + 1);
    if (AmountOfRope > 0 && !prefab_Rope) {
        engine().log.error(where + "prefab_Rope is not set");
    } else {
        for (int i = 1; i <= AmountOfRope; ++i) {
            const vl::vec3 at = top - vl::vec3(0, distanceBetweenDot * static_cast<float>(i), 0);
            vl::Entity* link = engine().instantiate(prefab_Rope, at, vl::quat(1, 0, 0, 0), &anchor);
            if (link) SetupDot(*link);
        }
    }
    // The end piece is moved from its scene placement to half a spacing below the last link: with
    // 7 links at 0.15 that is 7.5 * 0.15 = 1.125 under the anchor. The length was measured
    // earlier, so this does not change the link count.
    LastRope->setPosition(
        top - vl::vec3(0, distanceBetweenDot * (static_cast<float>(AmountOfRope) + 0.5f), 0));
    SetupDot(*LastRope);
    // Point 0 is written only here; Update begins at point 1.
    if (line) line->setPosition(0, top);
}

void zRope::SetupDot(vl::Entity& o) {
    if (auto* joint = o.getComponent<vl::DistanceJoint2D>()) {
        joint->connectedBody = previous_Rigid;
        joint->distance = distanceBetweenDot;
    } else {
        engine().log.error("zRope at \"" + entity().path() + "\": \"" + o.path() +
                           "\" has no DistanceJoint2D");
    }
    // Moved on only after the joint is connected; done earlier, the piece would be tied to itself.
    previous_Rigid = vl::Ref<vl::Rigidbody2D>(o.getComponent<vl::Rigidbody2D>());
    pos.emplace_back(&o);
}

void zRope::Update() {
    vl::LineRenderer* l = line.get();
    if (!l) return;
    for (std::size_t k = 0; k < pos.size(); ++k)
        if (const vl::Entity* p = pos[k].get())
            l->setPosition(static_cast<int>(k) + 1, p->position());
}
