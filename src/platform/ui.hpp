#pragma once
// User-interface widgets on a screen-space canvas.
//
// A Canvas scales its reference resolution (portrait, 1080 x 1920 by
// default) to the play area (UI::playArea: the screen, or a centred portrait
// part of a wide one), matching width or height by `match`. Every UI
// entity under it carries a UIRect: anchors (0..1 of the parent rect), a
// pivot, an anchored position and a size delta in reference pixels, as in
// most UI toolkits. Children draw over parents, later siblings over earlier
// ones; pointers go to the topmost widget that takes them.
//
// Layout works in canvas units (reference pixels, y up) and stores each
// UIRect's result in screen pixels (y down). An entity's local position
// (x, y) adds to its anchored position and its local scale (x, y) scales it
// about its pivot, children included, so tweens and animations can move and
// pop widgets. An entity under a canvas without a UIRect takes its parent's
// rect. A Canvas nested in another canvas is laid out as a plain child.
//
// Drawing (src/app): for each Canvas of UI::canvases(), UI::visit() calls
// back with every active entity under it in draw order, its screen rect and
// its clip rect (a ScrollView clips its descendants to its own rect).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/binding.hpp"
#include "platform/color.hpp"
#include "platform/component.hpp"
#include "platform/engine.hpp"
#include "platform/name.hpp"

namespace vl {

struct Rect {
    float x = 0, y = 0, w = 0, h = 0;  // screen pixels, y down
    bool contains(vec2 p) const { return p.x >= x && p.x <= x + w && p.y >= y && p.y <= y + h; }
    vec2 center() const { return {x + w * 0.5f, y + h * 0.5f}; }
    bool operator==(const Rect&) const = default;
};

// Written as [x, y, w, h].
template <>
struct Codec<Rect> {
    static json save(const Rect& r) { return json::array({r.x, r.y, r.w, r.h}); }
    static void load(Rect& r, const json& j, LoadContext&) {
        if (!j.is_array() || j.size() != 4)
            throw FieldError("expected [x, y, w, h], got " + j.dump());
        r = Rect{detail::num(j[0]), detail::num(j[1]), detail::num(j[2]), detail::num(j[3])};
    }
};

class Canvas : public Component {
    VL_COMPONENT(Canvas)
public:
    vec2 referenceResolution{1080, 1920};
    float match = 0.5f;     // 0: match width, 1: match height
    int sortOrder = 0;      // higher draws over lower canvases
    void Awake() override;  // registers with the UI subsystem
    // Screen pixels per reference pixel: the width and height ratios
    // interpolated in log space by `match`.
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

private:
    friend class UI;
    Rect rect_;
};

class Image : public Component {
    VL_COMPONENT(Image)
public:
    Name sprite;  // assets/art/<sprite>.svg; empty: a plain colour box
    Color color;
    bool raycastTarget = true;
    float fillAmount = 1.0f;  // 0..1, fills from the left (progress bars)
    bool preserveAspect = false;
};

enum class TextAlign {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight
};

class Text : public Component {
    VL_COMPONENT(Text)
public:
    std::string text;  // the Chinese text; what is drawn is Texts::display() (texts.hpp)
    // The entry of the text tables this text is, where its Chinese alone
    // does not say which (the same word read two ways); usually empty.
    std::string textId;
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
    // Keys and gamepads (ui_focus.hpp): whether the focus can rest on it
    // (off for controls that play itself steers around, such as a HUD's
    // top bar), whether "back" (Escape, B) presses it while it can be
    // reached (a panel's close or "no" control), and whether the focus lands
    // on it when its panel opens (a question's "no"; else the first button).
    bool navigable = true;
    bool cancel = false;
    bool focusFirst = false;
    // Fires onClick (as a release over the button does).
    void press();
    // The tint a renderer multiplies the button's image colour by: the
    // disabled tint when not interactable, the pressed tint while pressed.
    Color tint() const;
    // A pointer is down on it.
    bool pressed() const { return pressed_; }

private:
    friend class UI;
    bool pressed_ = false;
};

class Slider : public Component {
    VL_COMPONENT(Slider)
public:
    float value = 0;            // 0..1
    Ref<Entity> fill;           // its UIRect's anchorMax.x follows the value
    bool interactable = false;  // on: pointers drag the value
    void Awake() override;      // registers with the UI subsystem
    void LateUpdate() override;
    // Clamps the value and moves the fill.
    void sync();
};

class ScrollView : public Component {
    VL_COMPONENT(ScrollView)
public:
    Ref<Entity> content;                     // wider than the view; scrolled horizontally
    float horizontalNormalizedPosition = 0;  // 0: left end, 1: right end
    bool horizontal = true;
    void Awake() override;  // registers with the UI subsystem
    void LateUpdate() override;

private:
    friend class UI;
    float range_ = 0;  // screen pixels the content can travel (layout)
};

// Pointer down and up handlers (the level's touch panels).
class TouchPanel : public Component {
    VL_COMPONENT(TouchPanel)
public:
    std::vector<OpBinding> onPointerDown;
    std::vector<OpBinding> onPointerUp;
    // Pointers down on it.
    int pointersDown() const { return pointers_; }

private:
    friend class UI;
    int pointers_ = 0;
};

class UI : public Subsystem {
public:
    explicit UI(Engine& engine);

    vec2 screenSize() const { return screen_; }
    void setScreenSize(vec2 px) { screen_ = px; }
    // The play area: where canvases lay out and what the world camera shows
    // across. A phone held upright gets the whole screen; the area keeps a
    // portrait aspect (width : height) between kTallest and kWidest, so a
    // wider screen (a monitor, a landscape tablet) gets a centred kWidest
    // area of its full height, and a narrower one a centred kTallest area of
    // its full width. Whole pixels.
    static constexpr float kTallest = 9.0f / 21.0f;
    static constexpr float kWidest = 3.0f / 4.0f;
    static Rect playArea(vec2 screen);
    Rect playArea() const { return playArea(screen_); }

    // Pointers (mouse = id 0, fingers 1..), in screen pixels, y down.
    void pointerDown(int id, vec2 pos);
    void pointerMove(int id, vec2 pos);
    void pointerUp(int id, vec2 pos);
    void cancelPointers();
    // Told of every button a pointer's lift is about to fire (the pointer's
    // id and the button's entity), before its handlers run: a handler may
    // hide the button, open a panel over it or load a scene, so what fired
    // cannot be read back afterwards (the input recorder listens here).
    void setClickObserver(std::function<void(int id, Entity& button)> fn) {
        clickObserver_ = std::move(fn);
    }
    // Input scripts: press a control as a finger would.
    bool tap(Entity& e);      // down then up on it
    bool hold(Entity& e);     // down on it
    bool release(Entity& e);  // up from it
    // The topmost widget under a point.
    Entity* hit(vec2 pos) const;
    // The entity that handles a pointer landing on `hit`: the nearest one,
    // from it upwards, with a Button, TouchPanel, Slider or ScrollView.
    static Entity* handlerOf(Entity* hit);
    // Active, with an enabled raycast-target Image, Button, TouchPanel,
    // Slider or ScrollView.
    static bool takesPointers(const Entity& e);
    // The screen rect of an entity (its UIRect's, or the nearest ancestor's).
    Rect rectOf(const Entity& e) const;
    // Screen pixels per reference pixel at an entity: its canvas's scale
    // factor times the local scales from the canvas down (font sizes, line
    // widths).
    vec2 pixelScale(const Entity& e) const;
    // Draw order: every active entity under the canvas, depth first, parents
    // before children, earlier siblings first; with its rect and clip rect.
    using Visitor = std::function<void(Entity& e, const Rect& rect, const Rect& clip)>;
    void visit(const Canvas& canvas, const Visitor& fn) const;
    // Pointers currently down, and presses so far (mouse, fingers, scripts).
    std::size_t pointerCount() const { return pointers_.size(); }
    std::uint64_t pointerDowns() const { return pointerDowns_; }
    bool isDown(int id) const;
    // Canvases in draw order (sort order, then hierarchy order), and layout.
    std::vector<Canvas*> canvases() const;
    void canvases(std::vector<Canvas*>& out) const;  // into `out`, reusing its storage
    void layout();

    void lateFrame(Engine&) override;
    // While the scene is held the pointers it had are let go (their touch
    // panels hear the up) and layout goes on (a card over the scene).
    void holdStarted(Engine&) override { cancelPointers(); }
    void heldFrame(Engine&, double) override { layout(); }
    void sceneUnloading(Engine&) override;
    void dumpState(json& j) const override;

    // Scripted pointers get ids from here on (fingers count up from 1).
    static constexpr int kScriptPointerBase = 1000;

private:
    // Canvases, sliders and scroll views join when they awake (so layout
    // need not search the scene each frame); destroyed ones drop out.
    friend class Canvas;
    friend class Slider;
    friend class ScrollView;
    void add(Canvas& c);
    void add(Slider& s);
    void add(ScrollView& s);

    Engine& engine_;
    vec2 screen_{1080, 1920};
    struct Pointer {
        int id;
        Ref<Entity> down;
        vec2 start;
        Ref<Button> button;
        Ref<TouchPanel> panel;
        Ref<Slider> slider;
        Ref<ScrollView> scroll;
        bool dragging = false;
        float scrollStart = 0;
    };
    struct Held {
        Ref<Entity> entity;
        int id;
    };
    struct LayoutPass;
    Pointer* findPointer(int id);
    void walk(Entity& e, const Rect& parentRect, const Rect& clip, const Visitor& fn) const;
    void layoutCanvas(Canvas& c);
    void dragSlider(Slider& s, vec2 pos) const;
    bool scriptTarget(Entity& e, vec2& at);
    std::vector<Pointer> pointers_;
    std::vector<Held> held_;
    std::vector<Ref<Canvas>> allCanvases_;
    std::vector<Ref<Slider>> sliders_;
    std::vector<Ref<ScrollView>> scrollViews_;
    std::vector<Canvas*> layoutOrder_;
    std::vector<std::pair<const Entity*, ScrollView*>> contents_;
    int nextScriptId_ = kScriptPointerBase;
    std::uint64_t pointerDowns_ = 0;
    std::function<void(int, Entity&)> clickObserver_;
};

}  // namespace vl
