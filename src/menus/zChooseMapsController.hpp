#pragma once
// The chooser screen: circle buttons, one circle's level buttons, the
// level confirmation, the intro story on the first visit of a run, and the
// reset of all saved progress.
#include <vector>

#include "platform/component.hpp"
#include "platform/scene_instance.hpp"

class zChooseMapsController : public vl::Component {
    VL_COMPONENT(zChooseMapsController)
public:
    static vl::SceneInstance<zChooseMapsController> instance;

    vl::Ref<vl::Entity> Intro;    // the intro story panel
    vl::Ref<vl::Entity> Circles;  // the group of circle buttons
    vl::Ref<vl::Entity> Levels;   // the group of level-button groups
    std::vector<vl::Ref<vl::Entity>>
        btn_Circle;  // in display order, each with "Popup_Fall" and "Popup_Up"
    std::vector<vl::Ref<vl::Entity>> Levels_Group;  // by circle index
    vl::Ref<vl::Entity> lvpanel;                    // the level confirmation panel

    void Start() override;

    void f_LoadCircle(int id);
    void f_UnLoadCircles();
    void f_LoadLevel(int idLevel);
    void sure();
    void f_ReplayIntro();
    void f_ResetPlayerpref();

private:
    vl::Sequence i_f_LoadCircle(int id);
    vl::Sequence i_f_UnLoadCircles();
    void playOnCircle(std::size_t i, const char* state);
};
