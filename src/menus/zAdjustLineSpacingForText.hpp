#pragma once
// Sets the line spacing of the text widget on its entity.
#include "platform/component.hpp"
#include "platform/ui.hpp"

class zAdjustLineSpacingForText : public vl::Component {
    VL_COMPONENT(zAdjustLineSpacingForText)
public:
    vl::Ref<vl::Text> text;  // found before the first frame tick
    float lineSpacing = 1;

    void Start() override;
};
