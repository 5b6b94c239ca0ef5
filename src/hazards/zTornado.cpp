#include "hazards/zTornado.hpp"

#include "platform/engine.hpp"

void zTornado::describe(vl::Fields<zTornado>& f) {
    f.field("timeCountDown", &zTornado::timeCountDown)
        .field("direction", &zTornado::direction, vl::Private);
}
VL_REGISTER(zTornado)

void zTornado::Start() {
    const float sx = entity().localScale().x;
    // A zero x scale has no side to face: such a tornado stays where it is
    // rather than moving by NaN.
    direction = sx > 0 ? 1.0f : sx < 0 ? -1.0f : 0.0f;
    startSequence("KillItSelf", KillItSelf());
}

vl::Sequence zTornado::KillItSelf() {
    co_await vl::Wait(timeCountDown);
    entity().destroy();
}

void zTornado::Update() {
    // Own axes with the rotation applied but not the scale.
    entity().translate(vl::vec3(0.4f * direction, 0, 0));
}
