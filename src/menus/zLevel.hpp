#pragma once
// A level button of the chooser: drawn locked, open or open boss level, with
// a one-, two- or three-star picture on a completed level.
#include <vector>

#include "platform/component.hpp"
#include "platform/ui.hpp"

class zLevel : public vl::Component {
    VL_COMPONENT(zLevel)
public:
    int circleID = 0;  // the selected circle, taken on every enable
    int levelID = 0;   // this button's level index within its circle
    // The images of this button and its active descendants; [1] is the star.
    std::vector<vl::Ref<vl::Image>> spriteStar;
    int temp = 0;

    void OnEnable() override;
    // Draws the stars of a completed level from its stored bests.
    void SetStar(int level);
    // The star rule: one star, one more for few deaths, one more for a
    // quick time.
    // Levels 5, 10 and 15 of the circles after the first.
    static bool isBossLevel(int circle, int level);
};
