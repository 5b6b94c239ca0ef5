#pragma once
// User-interface widgets on a screen-space canvas.
//
// A Canvas scales its reference resolution (portrait, 1080 x 1920 by
// default) to the screen, matching width or height by `match`. Every UI
// entity under it carries a UIRect: anchors (0..1 of the parent rect), a
// pivot, an anchored position and a size delta in reference pixels, as in
// most UI toolkits. Children draw over parents, later siblings over earlier
// ones; pointers go to the topmost widget that takes them.
#include <string>
#include <vector>

#include "platform/binding.hpp"
#include "platform/color.hpp"
#include "platform/component.hpp"
#include "platform/engine.hpp"

namespace vl {

struct Rect {
    float x = 0, y = 0, w = 0, h = 0;  // screen pixels, y down
    bool contains(vec2 p) const { return p.x >= x && p.x <= x + w && p.y >= y && p.y <= y + h; }
};

class Canvas : public Component {
    VL_COMPONENT(Canvas)
public:
    vec2 referenceResolution{1080, 1920};
    float match = 0.5f;  // 0: match width, 1: match height
    int sortOrder = 0;   // higher draws over lower canvases
    float scaleFactor(vec2 screen) const;
};

class UIRect : public Component {
    VL_COMPONENT(UIRect)
public:
    vec2 anchorMin{0.5f, 0.5f};
    vec2 anchorMax{0.5f, 0.5f};
    vec2 pivot{0.5f, 0.5f};
    vec2 anchoredPosition{0, 0};  // y up, reference pixels
    vec2 sizeDelta{100, 100};
    // The rect on screen (computed by the UI subsystem each frame).
    Rect screenRect() const;
    Rect rect_;  // UI side
};

class Image : public Component {
    VL_COMPONENT(Image)
public:
    std::string sprite;  // assets/art/<sprite>.svg; empty: a plain colour box
    Color color;
    bool raycastTarget = true;
    float fillAmount = 1.0f;  // 0..1, fills from the left (progress bars)
    bool preserveAspect = false;
};

enum class TextAlign { UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight };

class Text : public Component {
    VL_COMPONENT(Text)
public:
    std::string text;
    float fontSize = 48;  // reference pixels
    Color color;
    TextAlign alignment = TextAlign::MiddleCenter;
    float lineSpacing = 1.0f;
    bool wrap = true;
    bool bold = false;
};

class Button : public Component {
    VL_COMPONENT(Button)
public:
    bool interactable = true;
    std::vector<OpBinding> onClick;
    Color pressedTint{0.8f, 0.8f, 0.8f, 1};
    Color disabledTint{0.5f, 0.5f, 0.5f, 0.6f};
    // Fires onClick (as a release over the button does).
    void press();
    bool pressed_ = false;  // UI side: a pointer is down on it
};

class Slider : public Component {
    VL_COMPONENT(Slider)
public:
    float value = 0;  // 0..1
    Ref<Entity> fill; // its UIRect's anchorMax.x follows the value
    bool interactable = false;
    void LateUpdate() override;
};

class ScrollView : public Component {
    VL_COMPONENT(ScrollView)
public:
    Ref<Entity> content;              // wider than the view; scrolled horizontally
    float horizontalNormalizedPosition = 0;  // 0: left end, 1: right end
    bool horizontal = true;
    void LateUpdate() override;
};

// Pointer down and up handlers (the level's touch panels).
class TouchPanel : public Component {
    VL_COMPONENT(TouchPanel)
public:
    std::vector<OpBinding> onPointerDown;
    std::vector<OpBinding> onPointerUp;
    int pointers_ = 0;  // fingers down on it
};

class UI : public Subsystem {
public:
    explicit UI(Engine& engine);

    vec2 screenSize() const { return screen_; }
    void setScreenSize(vec2 px) { screen_ = px; }

    // Pointers (mouse = id 0, fingers 1..), in screen pixels, y down.
    void pointerDown(int id, vec2 pos);
    void pointerMove(int id, vec2 pos);
    void pointerUp(int id, vec2 pos);
    void cancelPointers();
    // Input scripts: press a control as a finger would.
    bool tap(Entity& e);      // down then up on it
    bool hold(Entity& e);     // down on it
    bool release(Entity& e);  // up from it
    // The topmost widget under a point.
    Entity* hit(vec2 pos) const;
    // Canvases in draw order, and layout.
    std::vector<Canvas*> canvases() const;
    void layout();

    void lateFrame(Engine&) override;

private:
    Engine& engine_;
    vec2 screen_{1080, 1920};
    struct Pointer {
        int id;
        Ref<Entity> down;
        vec2 start;
    };
    std::vector<Pointer> pointers_;
};

}  // namespace vl
