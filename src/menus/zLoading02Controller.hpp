#pragma once
// The loading screen of a level: loads the scene named after the selection
// of the progress store, circle + "_" + level.
#include <string>

#include "menus/loading_screen.hpp"

class zLoading02Controller : public menus::LoadingScreen {
    VL_COMPONENT(zLoading02Controller)
protected:
    std::string target() override;
};
