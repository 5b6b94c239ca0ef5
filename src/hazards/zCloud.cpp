/*
 * Shifts the entity by speed * direction, -0.1 with the defaults, in each Update.
 */
#include "hazards/zCloud.hpp"

void zCloud::describe(vl::Fields<zCloud>& f) {
    f.field("direction", &zCloud::direction).field("speed", &zCloud::speed);
}
VL_REGISTER(zCloud)

void zCloud::Update() { entity().translate(vl::vec3(speed * direction, 0, 0), true); }
