#include "hazards/zSawFollowRock.hpp"

#include "platform/engine.hpp"

void zSawFollowRock::describe(vl::Fields<zSawFollowRock>& f) {
    f.field("target", &zSawFollowRock::target).field("offSet", &zSawFollowRock::offSet);
}
VL_REGISTER(zSawFollowRock)

void zSawFollowRock::Start() {
    if (!target) {
        engine().log.error("zSawFollowRock at \"" + entity().path() + "\": target is not set");
        return;
    }
    offSet = entity().position() - target->position();
}

void zSawFollowRock::LateUpdate() {
    if (target) entity().setPosition(target->position() + offSet);
}
