#pragma once
// A circle button of the chooser: open circles show their own picture and
// take presses; locked ones show the shared locked picture and ignore them.
#include "platform/component.hpp"

class zCircle : public vl::Component {
    VL_COMPONENT(zCircle)
public:
    int circleID = 0;  // the circle index of this button

    void OnEnable() override;
};
