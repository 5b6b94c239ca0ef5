#pragma once
// A circle button of the chooser: open circles show their own picture and
// take presses; locked ones show the shared locked picture and ignore them,
// their labels dimmed like those of the circles that never open.
#include <utility>
#include <vector>

#include "platform/component.hpp"
#include "platform/ui.hpp"

class zCircle : public vl::Component {
    VL_COMPONENT(zCircle)
public:
    int circleID = 0;  // the circle index of this button
    vl::Color lockedLabelColor{0x8a / 255.0f, 0x83 / 255.0f, 0x98 / 255.0f,
                               1};  // labels while locked

    void Awake() override;
    void OnEnable() override;

private:
    std::vector<std::pair<vl::Ref<vl::Text>, vl::Color>> labels_;  // with their open colour
};
