#pragma once
// The chooser's shared set of pictures for circle and level buttons.
#include <string>
#include <vector>

#include "platform/component.hpp"
#include "platform/scene_instance.hpp"

class zLevelController : public vl::Component {
    VL_COMPONENT(zLevelController)
public:
    // The first one created; lives as long as its scene.
    static vl::SceneInstance<zLevelController> instance;

    int amountOfLevel = 15;
    std::string Star1, Star2, Star3;     // one, two and three stars
    std::string btn_ON;                  // an open level
    std::string btn_ON_Boss;             // an open boss level
    std::string btn_OFF;                 // a locked level
    std::vector<std::string> circle_ON;  // an open circle, by circle index
    std::string circle_OFF;              // a locked circle

    void Awake() override;
};
