#pragma once
// Arrows and automatic scrolling of a horizontal list of level buttons.
#include "platform/component.hpp"
#include "platform/ui.hpp"

class zLevelScrollView : public vl::Component {
    VL_COMPONENT(zLevelScrollView)
public:
    vl::Ref<vl::ScrollView> scrollRect;  // 0: left end, 1: right end
    vl::Ref<vl::Entity> buttonRight;
    vl::Ref<vl::Entity> buttonLeft;
    bool isRight = false;   // scrolling to the right is under way
    bool isLeft = false;    // scrolling to the left is under way
    float speedScroll = 5;  // normalised positions per second
    // Where the automatic scroll has come to, past the ends included (the
    // view itself stops at 0 and 1).
    float travel = 0;

    void Start() override;
    void Update() override;

    void SetUpButton();
    void f_MoveScrollRectToRight() { isRight = true; }
    void f_MoveScrollRectToLeft() { isLeft = true; }
    void f_MoveScrollRectToRight2();
    void f_MoveScrollRectToLeft2();

private:
    float position() const;
};
