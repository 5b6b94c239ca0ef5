#pragma once
// The loading screen of a boss fight: loads "Boss_" + circle + "_" + level
// from the selection of the progress store, and logs that name.
#include <string>

#include "menus/loading_screen.hpp"

class zLoading03Controller : public menus::LoadingScreen {
    VL_COMPONENT(zLoading03Controller)
protected:
    std::string target() override;
};
