#pragma once
// The intro story: five pictures and six captions on fixed timings, with
// skip and replay. Played whenever its panel is activated.
#include "platform/component.hpp"
#include "platform/ui.hpp"

class zIntroController : public vl::Component {
    VL_COMPONENT(zIntroController)
public:
    vl::Ref<vl::Entity> Pic01, Pic02, Pic03, Pic04, Pic05;  // in story order
    vl::Ref<vl::Entity> btn_Replay;                         // shown with the last caption
    vl::Ref<vl::Entity> btn_Skip;
    vl::Ref<vl::Text> message;  // the caption

    void OnEnable() override;
    void Start() override;

    void f_Skip();
    void f_Replay();

    static const char* const kCaptions[6];

private:
    vl::Sequence i_Intro();
};
