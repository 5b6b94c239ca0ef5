/*
 * Drives the content's active state from trigger events alone: Start hides it, a tagged zone
 * entering shows it, and one leaving hides it.
 */
#include "hazards/zOcclusion2D.hpp"

void zOcclusion2D::describe(vl::Fields<zOcclusion2D>& f) {
    f.field("content", &zOcclusion2D::content);
}
VL_REGISTER(zOcclusion2D)

void zOcclusion2D::Start() { vl::setActive(content, false); }

void zOcclusion2D::OnTriggerEnter(vl::Collider& other) {
    if (other.entity().compareTag(kRevealTag)) vl::setActive(content, true);
}

void zOcclusion2D::OnTriggerExit(vl::Collider& other) {
    if (other.entity().compareTag(kRevealTag)) vl::setActive(content, false);
}
