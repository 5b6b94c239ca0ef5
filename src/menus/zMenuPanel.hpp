#pragma once
// Small menu controls: shows and hides a panel (settings, the reset
// confirmation, a cancel on the level confirmation) and loads a screen.
#include <string>

#include "platform/component.hpp"

class zMenuPanel : public vl::Component {
    VL_COMPONENT(zMenuPanel)
public:
    vl::Ref<vl::Entity> panel;  // the panel the controls show and hide

    void f_TurnOn();
    void f_TurnOff();
    // Loads a screen at once (the chooser, with an error line, when the
    // name has no scene).
    void f_LoadScene(const std::string& name);
};
