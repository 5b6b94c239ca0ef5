/*
 * Trigger events keep PlayerIsON up to date, and Update reads it each frame to aim Head. Nothing
 * turns the head back, so it rests at the last angle set.
 */
#include "hazards/zLookPlayerArea.hpp"

#include <cmath>

#include "level/zPlayer.hpp"

void zLookPlayerArea::describe(vl::Fields<zLookPlayerArea>& f) {
    f.field("Head", &zLookPlayerArea::Head)
        .field("PlayerIsON", &zLookPlayerArea::PlayerIsON, vl::Private)
        .field("ModifyRotatationX", &zLookPlayerArea::ModifyRotatationX);
}
VL_REGISTER(zLookPlayerArea)

void zLookPlayerArea::OnTriggerEnter(vl::Collider& other) {
    if (other.entity().compareTag("Player") && !PlayerIsON) PlayerIsON = true;
}

void zLookPlayerArea::OnTriggerExit(vl::Collider& other) {
    if (other.entity().compareTag("Player") && PlayerIsON) PlayerIsON = false;
}

void zLookPlayerArea::Update() {
    if (!PlayerIsON || !Head) return;
    const zPlayer* soul = zPlayer::instance.get();
    if (!soul) return;
    const vl::vec3 d = soul->entity().position() - Head->position();
    // atan2 gives radians, and 57.29578 turns them into degrees. With the default -90, a soul
    // straight above gives 90 - 90 = 0, and one to the right gives 0 - 90 = -90.
    const float deg = std::atan2(d.y, d.x) * 57.29578f + ModifyRotatationX;
    Head->setEulerAngles(vl::vec3(0, 0, deg));
}
