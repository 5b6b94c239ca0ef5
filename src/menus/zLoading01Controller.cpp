/*
 * Gives the base loading screen a fixed target, the chooser, whatever is selected.
 */
#include "menus/zLoading01Controller.hpp"

#include "menus/scene_names.hpp"

void zLoading01Controller::describe(vl::Fields<zLoading01Controller>& f) { describeFields(f); }
VL_REGISTER(zLoading01Controller)

std::string zLoading01Controller::target() { return scene_names::kChooseMaps; }
