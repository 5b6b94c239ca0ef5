#pragma once
// An area whose content is shown only while a zone tagged "Ocllusion2D"
// (spelled so) overlaps its own trigger zone: a hidden room that appears as
// the view, which carries such a zone, reaches it.
#include "platform/component.hpp"
#include "platform/physics.hpp"

class zOcclusion2D : public vl::Component {
    VL_COMPONENT(zOcclusion2D)
public:
    static constexpr const char* kRevealTag = "Ocllusion2D";

    vl::Ref<vl::Entity> content;  // shown while a revealing zone overlaps

    void Start() override;
    void OnTriggerEnter(vl::Collider& other) override;
    void OnTriggerExit(vl::Collider& other) override;
};
