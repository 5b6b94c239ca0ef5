/*
 * Switches one referenced panel on or off and passes scene loading on to scene_names::load. With
 * no panel set, f_TurnOn and f_TurnOff do nothing, so a control used only for loading can leave it
 * empty.
 */
#include "menus/zMenuPanel.hpp"

#include "menus/scene_names.hpp"
#include "platform/engine.hpp"

void zMenuPanel::describe(vl::Fields<zMenuPanel>& f) {
    f.field("panel", &zMenuPanel::panel)
        .op("f_TurnOn", &zMenuPanel::f_TurnOn)
        .op("f_TurnOff", &zMenuPanel::f_TurnOff)
        .op("f_LoadScene", &zMenuPanel::f_LoadScene);
}
VL_REGISTER(zMenuPanel)

void zMenuPanel::f_TurnOn() {
    if (vl::Entity* p = panel.get()) p->setActive(true);
}

void zMenuPanel::f_TurnOff() {
    if (vl::Entity* p = panel.get()) p->setActive(false);
}

void zMenuPanel::f_LoadScene(const std::string& name) { scene_names::load(name, "zMenuPanel"); }
