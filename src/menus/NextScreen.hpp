#pragma once
// The splash timer: counts down and then loads the next screen.
#include <string>

#include "menus/scene_names.hpp"
#include "platform/component.hpp"

class NextScreen : public vl::Component {
    VL_COMPONENT(NextScreen)
public:
    std::string nextScreen = scene_names::kHomeScreen;  // the scene to load
    float countTime = 2;                                // seconds left before the load

    void Update() override;
};
