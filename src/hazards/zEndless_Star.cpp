/*
 * Exposes PS_Explosion as a named field and registers the component.
 */
#include "hazards/zEndless_Star.hpp"

void zEndless_Star::describe(vl::Fields<zEndless_Star>& f) {
    f.field("PS_Explosion", &zEndless_Star::PS_Explosion);
}
VL_REGISTER(zEndless_Star)
