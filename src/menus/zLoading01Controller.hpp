#pragma once
// The loading screen of the chooser.
#include <string>

#include "menus/loading_screen.hpp"

class zLoading01Controller : public menus::LoadingScreen {
    VL_COMPONENT(zLoading01Controller)
protected:
    std::string target() override;
};
