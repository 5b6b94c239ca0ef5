#pragma once
// A plant's stalk: a line from its base to this entity (the moving head),
// redrawn every frame after the tweens have moved the head, so the stalk
// never lags a frame behind it. The line renderer sits on this entity.
#include "platform/component.hpp"
#include "platform/particles.hpp"

class zVines : public vl::Component {
    VL_COMPONENT(zVines)
public:
    vl::Ref<vl::LineRenderer> line;  // fetched before the first frame
    vl::Ref<vl::Entity> Bottom;      // the stalk's base

    void Start() override;
    void LateUpdate() override;
};
