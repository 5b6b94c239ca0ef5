/*
 * Scrolls the list by stepping travel each frame and writing it, clamped to 0..1, into the view.
 * The plain move operations only set isRight or isLeft; Update does the moving, hides the arrow in
 * use and clears the flag once travel has run past the end. With neither flag set, SetUpButton
 * chooses the arrow by which half of the list is showing.
 */
#include "menus/zLevelScrollView.hpp"

#include <algorithm>

#include "platform/engine.hpp"

void zLevelScrollView::describe(vl::Fields<zLevelScrollView>& f) {
    f.field("scrollRect", &zLevelScrollView::scrollRect)
        .field("buttonRight", &zLevelScrollView::buttonRight)
        .field("buttonLeft", &zLevelScrollView::buttonLeft)
        .field("isRight", &zLevelScrollView::isRight)
        .field("isLeft", &zLevelScrollView::isLeft)
        .field("speedScroll", &zLevelScrollView::speedScroll)
        .field("travel", &zLevelScrollView::travel, vl::Private)
        .op("SetUpButton", &zLevelScrollView::SetUpButton)
        .op("f_MoveScrollRectToRight", &zLevelScrollView::f_MoveScrollRectToRight)
        .op("f_MoveScrollRectToLeft", &zLevelScrollView::f_MoveScrollRectToLeft)
        .op("f_MoveScrollRectToRight2", &zLevelScrollView::f_MoveScrollRectToRight2)
        .op("f_MoveScrollRectToLeft2", &zLevelScrollView::f_MoveScrollRectToLeft2);
}
VL_REGISTER(zLevelScrollView)

float zLevelScrollView::position() const {
    const vl::ScrollView* sv = scrollRect.get();
    return sv ? sv->horizontalNormalizedPosition : 0.0f;
}

void zLevelScrollView::Start() {
    travel = position();
    SetUpButton();
}

void zLevelScrollView::SetUpButton() {
    const float p = position();
    // At exactly 0.5 neither branch runs and the arrows stay as they were. Without a view,
    // position() is 0, so the right arrow shows.
    if (p < 0.5f) {
        setActive(buttonRight, true);
        setActive(buttonLeft, false);
    } else if (p > 0.5f) {
        setActive(buttonRight, false);
        setActive(buttonLeft, true);
    }
}

void zLevelScrollView::Update() {
    vl::ScrollView* sv = scrollRect.get();
    if (!sv) return;
    // The view keeps its position within 0..1; the run past the ends is
    // kept here. A finger or a jump that moved the list takes over.
    if (std::clamp(travel, 0.0f, 1.0f) != sv->horizontalNormalizedPosition)
        travel = sv->horizontalNormalizedPosition;
    const float dt = engine().time.deltaTime();
    // isRight is tested first: with both flags set, the right run finishes before the left one
    // begins.
    if (isRight) {
        setActive(buttonRight, false);
        // At speed 5 and 0.04 s a frame the step is 0.2: from 0, travel goes 0.2, 0.4 and so on to
        // 1.2, and the frame after that clears the flag.
        if (travel < 1.1f)
            travel += dt * speedScroll;
        else
            isRight = false;
    } else if (isLeft) {
        setActive(buttonLeft, false);
        if (travel > -0.1f)
            travel -= dt * speedScroll;
        else
            isLeft = false;
    } else {
        // At rest: the arrows follow where the list is.
        SetUpButton();
    }
    sv->horizontalNormalizedPosition = std::clamp(travel, 0.0f, 1.0f);
}

void zLevelScrollView::f_MoveScrollRectToRight2() {
    // Setting travel too drops any overrun. Update would keep 1.2, because it clamps to the same
    // position 1.
    travel = 1;
    if (vl::ScrollView* sv = scrollRect.get()) sv->horizontalNormalizedPosition = 1;
}

void zLevelScrollView::f_MoveScrollRectToLeft2() {
    travel = 0;
    if (vl::ScrollView* sv = scrollRect.get()) sv->horizontalNormalizedPosition = 0;
}
