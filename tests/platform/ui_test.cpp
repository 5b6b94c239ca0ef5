// UI layout on a scaled canvas, pointer routing, widgets, input-script helpers.
#include "platform/ui.hpp"

#include <gtest/gtest.h>

#include "support/harness.hpp"

using vl::Rect;
using vl::vec2;
using vltest::Harness;

namespace uitest {

// Records the bound calls it gets.
class tUiProbe : public vl::Component {
    VL_COMPONENT(tUiProbe)
public:
    // One list shared by all probes, kept outside any instance so that it outlasts the engine of a
    // single test. It therefore carries over between tests unless it is cleared.
    static std::vector<std::string>& calls() {
        static std::vector<std::string> c;
        return c;
    }
    void ping() { calls().push_back("ping"); }
    // The number becomes part of the entry, so a test sees that the bound argument arrived: an
    // "arg" of 7 is recorded as "count 7".
    void count(int n) { calls().push_back("count " + std::to_string(n)); }
    void note(const std::string& s) { calls().push_back(s); }
};
// These names are the part after the dot in a scene's "call" entries, such as tUiProbe.note, so
// renaming one means changing the scene texts too.
void tUiProbe::describe(vl::Fields<tUiProbe>& f) {
    f.op("ping", &tUiProbe::ping).op("count", &tUiProbe::count).op("note", &tUiProbe::note);
}
VL_REGISTER(tUiProbe)

}  // namespace uitest

namespace {

using uitest::tUiProbe;
using Calls = std::vector<std::string>;

class UiTest : public ::testing::Test {
protected:
    // Each test gets a new fixture and with it a new engine, but the probe's list is static and
    // would still hold the previous test's calls.
    void SetUp() override { tUiProbe::calls().clear(); }
    vl::UI& ui() { return *h.engine.subsystem<vl::UI>(); }
    // Gives the rect in screen pixels as the last layout left it. Callers run a frame or layout()
    // after changing the screen or a widget, and the path must name an entity with a UIRect.
    Rect rect(const std::string& path) {
        return h.find(path)->getComponent<vl::UIRect>()->screenRect();
    }
    vl::Entity& at(const std::string& path) {
        vl::Entity* e = h.find(path);
        EXPECT_NE(e, nullptr) << path;
        return *e;
    }
    Calls& calls() { return tUiProbe::calls(); }
    Harness h;
};

// Expected values are in screen pixels with y growing downwards from the top, while the scenes
// place widgets with y growing upwards. The tolerance absorbs float rounding in scales such as
// 1.103970.
void expectRect(const Rect& r, float x, float y, float w, float hgt, const std::string& what) {
    EXPECT_NEAR(r.x, x, 0.05f) << what;
    EXPECT_NEAR(r.y, y, 0.05f) << what;
    EXPECT_NEAR(r.w, w, 0.05f) << what;
    EXPECT_NEAR(r.h, hgt, 0.05f) << what;
}

// Covers the ways a rect can hang on its parent: pinned to a corner, stretched along an edge,
// centred, and stretched both ways. On a stretched axis sizeDelta is added to the parent's size,
// so -40 leaves an inset of 20 on each side.
const char* kLayout = R"({ "entities": [
  { "name": "C", "components": [ { "type": "Canvas", "match": 0.5 }, { "type": "UIRect" } ], "children": [
    { "name": "TopLeft", "components": [ { "type": "UIRect", "anchorMin": [0, 1], "anchorMax": [0, 1],
        "pivot": [0, 1], "anchoredPosition": [20, -20], "sizeDelta": [200, 100] } ] },
    { "name": "BottomRight", "components": [ { "type": "UIRect", "anchorMin": [1, 0], "anchorMax": [1, 0],
        "pivot": [1, 0], "anchoredPosition": [-20, 20], "sizeDelta": [300, 150] } ] },
    { "name": "TopBar", "components": [ { "type": "UIRect", "anchorMin": [0, 1], "anchorMax": [1, 1],
        "pivot": [0.5, 1], "sizeDelta": [0, 120] } ] },
    { "name": "Middle", "components": [ { "type": "UIRect", "sizeDelta": [400, 400] } ], "children": [
      { "name": "Inner", "components": [ { "type": "UIRect", "anchorMin": [0, 0], "anchorMax": [1, 1],
          "sizeDelta": [-40, -40] } ] },
      { "name": "Plain", "children": [
        { "name": "Deep", "components": [ { "type": "UIRect", "anchorMin": [0, 0], "anchorMax": [0, 0],
            "pivot": [0, 0], "sizeDelta": [10, 10] } ] } ] } ] }
  ] }
]})";

TEST_F(UiTest, AnchoredRectsFollowEdgesAtEveryAspect) {
    ASSERT_TRUE(h.loadText(kLayout));
    struct Case {
        float w, h, scale;
    };
    // With match 0.5 the scale is the geometric mean of the width and height ratios to 1080 x
    // 1920. For 1080 x 2340 that is the root of 1 * 1.21875, about 1.10397; for 1536 x 2048 the
    // root of 1.4222 * 1.0667, about 1.23168.
    const Case cases[] = {
        {1080, 1920, 1.0f},       // 9:16, the reference
        {1080, 2340, 1.103970f},  // 9:19.5, taller
        {1536, 2048, 1.231681f},  // 3:4, wider
    };
    for (const auto& c : cases) {
        const std::string tag = std::to_string(int(c.w)) + "x" + std::to_string(int(c.h));
        ui().setScreenSize({c.w, c.h});
        // Without this the rects read below would still belong to the previous screen size.
        ui().layout();
        const float s = c.scale;
        EXPECT_NEAR(at("C").getComponent<vl::Canvas>()->scaleFactor({c.w, c.h}), s, 1e-4f) << tag;
        expectRect(rect("C"), 0, 0, c.w, c.h, tag + " root");
        expectRect(rect("C/TopLeft"), 20 * s, 20 * s, 200 * s, 100 * s, tag + " top left");
        // The right and bottom edges stay 20 away from the corner, so the left edge is 20 + 300 =
        // 320 from the right and the top is 20 + 150 = 170 from the bottom, before scaling.
        expectRect(rect("C/BottomRight"), c.w - 320 * s, c.h - 170 * s, 300 * s, 150 * s,
                   tag + " bottom right");
        expectRect(rect("C/TopBar"), 0, 0, c.w, 120 * s, tag + " top bar");
        // Middle is 400 wide and the inset takes 20 from each side, which leaves 360, or 180
        // either way from the centre.
        expectRect(rect("C/Middle/Inner"), c.w / 2 - 180 * s, c.h / 2 - 180 * s, 360 * s, 360 * s,
                   tag + " inner");
        // An entity without a UIRect passes its parent's rect on.
        expectRect(rect("C/Middle/Plain/Deep"), c.w / 2 - 200 * s, c.h / 2 + 190 * s, 10 * s,
                   10 * s, tag + " deep");
        // A check that does not depend on the numbers above: these widgets must lie inside the
        // window at each shape, give or take rounding.
        for (const char* p : {"C/TopLeft", "C/BottomRight", "C/TopBar", "C/Middle"}) {
            const Rect r = rect(p);
            EXPECT_TRUE(r.x >= -0.01f && r.y >= -0.01f && r.x + r.w <= c.w + 0.01f &&
                        r.y + r.h <= c.h + 0.01f)
                << tag << " " << p << " leaves the window";
        }
    }
}

TEST_F(UiTest, WideAndVeryTallScreensLayOutInACentredPortraitArea) {
    ASSERT_TRUE(h.loadText(kLayout));
    struct Case {
        const char* shape;
        float w, h;
        Rect area;
    };
    // The area is at most 3:4 wide and at most 9:21 tall, centred in whole pixels rounded down.
    // 1600 x 900 allows 900 * 3 / 4 = 675 of width, and (1600 - 675) / 2 = 462.5 becomes 462. 400
    // x 1200 allows 400 * 21 / 9 = 933 of height, starting at 133.
    const Case cases[] = {
        {"9:16", 540, 960, {0, 0, 540, 960}},
        {"9:21", 540, 1260, {0, 0, 540, 1260}},
        {"3:4", 720, 960, {0, 0, 720, 960}},
        {"1:1", 960, 960, {120, 0, 720, 960}},
        {"16:9", 1600, 900, {462, 0, 675, 900}},
        {"21:9", 2100, 900, {712, 0, 675, 900}},
        {"1:3, past 9:21", 400, 1200, {0, 133, 400, 933}},
    };
    for (const auto& c : cases) {
        ui().setScreenSize({c.w, c.h});
        ui().layout();
        const Rect a = ui().playArea();
        expectRect(a, c.area.x, c.area.y, c.area.w, c.area.h, std::string(c.shape) + " area");
        // The canvas scales by the size of the area. Passing the window's size would give a larger
        // factor on the shapes with bars, and the offsets below would not match.
        const float s = at("C").getComponent<vl::Canvas>()->scaleFactor({a.w, a.h});
        expectRect(rect("C"), a.x, a.y, a.w, a.h, std::string(c.shape) + " root");
        expectRect(rect("C/TopLeft"), a.x + 20 * s, a.y + 20 * s, 200 * s, 100 * s,
                   std::string(c.shape) + " top left");
        expectRect(rect("C/BottomRight"), a.x + a.w - 320 * s, a.y + a.h - 170 * s, 300 * s,
                   150 * s, std::string(c.shape) + " bottom right");
        // Text sizes follow the area, not the window.
        EXPECT_NEAR(ui().pixelScale(at("C/TopLeft")).x, s, 1e-5f) << c.shape;
    }
}

TEST_F(UiTest, PointersReachTheTouchHalvesOfACentredArea) {
    ASSERT_TRUE(h.loadText(
        R"({ "entities": [ { "name": "C", "components": [ { "type": "Canvas" }, { "type": "UIRect" } ],
      "children": [
        { "name": "Left", "components": [ { "type": "UIRect", "anchorMin": [0, 0], "anchorMax": [0.5, 1],
            "sizeDelta": [0, 0] }, { "type": "TouchPanel" } ] },
        { "name": "Right", "components": [ { "type": "UIRect", "anchorMin": [0.5, 0], "anchorMax": [1, 1],
            "sizeDelta": [0, 0] }, { "type": "TouchPanel" } ] } ] } ] })"));
    ui().setScreenSize({1600, 900});  // the area: x 462 to 1137
    ui().layout();
    struct Case {
        float x;
        const char* panel;  // nullptr: the dimmed frame, nothing
    };
    // The halves meet at 462 + 337.5 = 799.5, so 795 and 805 lie just either side of the seam. 455
    // and 1145 lie just outside the area, where neither panel may react.
    const Case cases[] = {{470, "C/Left"}, {795, "C/Left"}, {805, "C/Right"}, {1130, "C/Right"},
                          {200, nullptr},  {455, nullptr},  {1145, nullptr},  {1590, nullptr}};
    int id = 1;
    for (const auto& c : cases) {
        ui().pointerDown(id, {c.x, 450});
        // Both panels are checked for each point, so a press that reaches the wrong half, or both,
        // fails as well.
        for (const char* p : {"C/Left", "C/Right"})
            EXPECT_EQ(at(p).getComponent<vl::TouchPanel>()->pointersDown(),
                      c.panel && std::string(c.panel) == p ? 1 : 0)
                << "x " << c.x << " on " << p;
        // Lifted before the next case, so that each count starts from zero; the id moves on, so no
        // press depends on an earlier one.
        ui().pointerUp(id++, {c.x, 450});
    }
}

TEST_F(UiTest, LocalPositionAndScaleMoveAndPopWidgets) {
    ASSERT_TRUE(h.loadText(kLayout));
    vl::Entity& mid = at("C/Middle");
    // Middle starts centred at (540, 960) with the canvas scale at 1. 100 to the right and 50 up
    // put it at (640, 910), since up means a smaller screen y.
    mid.setLocalPosition({100, 50, 0});  // reference pixels, y up
    mid.setLocalScale({0.5f, 0.5f, 1});
    h.run(1);  // laid out at the end of the frame
    // Middle: centre (640, 910), 200 x 200; Inner keeps its 20-pixel inset at half scale.
    expectRect(rect("C/Middle"), 540, 810, 200, 200, "middle");
    // The 20 pixel inset is halved with everything else: 10 pixels in from Middle's corner at
    // (540, 810), and 360 * 0.5 = 180 in size.
    expectRect(rect("C/Middle/Inner"), 550, 820, 180, 180, "inner");
    // Text under it draws at half size, on a wider screen bigger again.
    EXPECT_EQ(ui().pixelScale(at("C/Middle/Inner")), vec2(0.5f, 0.5f));
    // Twice the reference in both directions, so the canvas scale is 2 and the widget's own 0.5
    // brings the product to 1. No frame runs in between: the new size has to count at once.
    ui().setScreenSize({2160, 3840});
    EXPECT_EQ(ui().pixelScale(at("C/Middle/Inner")), vec2(1, 1));
}

// Two halves of the screen as touch panels, a button over the left one.
const char* kHud = R"({ "entities": [
  { "name": "Probe", "components": [ { "type": "tUiProbe" } ] },
  { "name": "HUD", "components": [ { "type": "Canvas" } ], "children": [
    { "name": "Left", "components": [
        { "type": "UIRect", "anchorMin": [0, 0], "anchorMax": [0.5, 1], "sizeDelta": [0, 0] },
        { "type": "Image", "color": [1, 1, 1, 0] },
        { "type": "TouchPanel",
          "onPointerDown": [ { "target": "Probe", "call": "tUiProbe.note", "arg": "L down" } ],
          "onPointerUp": [ { "target": "Probe", "call": "tUiProbe.note", "arg": "L up" } ] } ] },
    { "name": "Right", "components": [
        { "type": "UIRect", "anchorMin": [0.5, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0] },
        { "type": "TouchPanel",
          "onPointerDown": [ { "target": "Probe", "call": "tUiProbe.note", "arg": "R down" } ],
          "onPointerUp": [ { "target": "Probe", "call": "tUiProbe.note", "arg": "R up" } ] } ] },
    { "name": "Btn", "components": [
        { "type": "UIRect", "anchoredPosition": [-300, 300], "sizeDelta": [200, 100] },
        { "type": "Image", "sprite": "button" },
        { "type": "Button", "onClick": [ { "target": "Probe", "call": "tUiProbe.count", "arg": 7 } ] } ],
      "children": [
        { "name": "Icon", "components": [ { "type": "UIRect", "sizeDelta": [50, 50] }, { "type": "Image" } ] },
        { "name": "Label", "components": [ { "type": "UIRect" },
            { "type": "Text", "text": "开始", "alignment": 4, "fontSize": 40, "wrap": false } ] } ] },
    { "name": "Cover", "active": false, "components": [
        { "type": "UIRect", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0] },
        { "type": "Image", "color": "#00000080" } ] }
  ] }
]})";

// Button at (140..340, 610..710) on the 1080 x 1920 screen, its icon at
// (215..265, 635..685).
const vec2 kOnButton{200, 660};
// Inside both the button and its icon. The point above it, at x 200, is left of the icon's edge at
// 215 and so touches the button alone.
const vec2 kOnIcon{240, 660};
// Right of the middle at x 540, so this point is off the button but on the right panel, which
// answers to a press here.
const vec2 kOffButton{900, 300};
// Well below the button, whose lower edge is at y 710, so this reaches the left panel itself.
const vec2 kLeft{200, 1500};
const vec2 kRight{900, 1500};

TEST_F(UiTest, ButtonFiresOnReleaseOverItself) {
    ASSERT_TRUE(h.loadText(kHud));
    h.run(1);
    auto* btn = at("HUD/Btn").getComponent<vl::Button>();
    struct Case {
        const char* what;
        bool interactable;
        vec2 down, up;
        bool pressed;
        Calls expected;
    };
    // The first release, at (300, 690), is another point still inside the button: a click needs
    // the finger to end on the button, not where it began.
    const Case cases[] = {
        {"down and up on it",
         true,
         kOnButton,
         {kOnButton.x + 100, kOnButton.y + 30},
         true,
         {"count 7"}},
        {"on its icon (a child image)", true, kOnIcon, kOnIcon, true, {"count 7"}},
        {"released outside", true, kOnButton, kOffButton, true, {}},
        // The right panel under the finger gets its pair; the button nothing.
        {"pressed outside, released on it", true, kOffButton, kOnButton, false, {"R down", "R up"}},
        {"not interactable", false, kOnButton, kOnButton, false, {}},
    };
    for (const auto& c : cases) {
        calls().clear();
        // Even when it is off, the button keeps the pointer to itself: the last case expects no
        // calls at all, so the left panel underneath must not get the press either.
        btn->interactable = c.interactable;
        ui().pointerDown(0, c.down);
        EXPECT_EQ(btn->pressed(), c.pressed) << c.what;
        // The release goes to whatever took the press. In the "released outside" case the finger
        // ends over the right panel, which must stay silent because it never had a down.
        ui().pointerUp(0, c.up);
        EXPECT_FALSE(btn->pressed()) << c.what;
        EXPECT_EQ(calls(), c.expected) << c.what;
    }
    calls().clear();
    btn->interactable = true;
    // Fires the bound calls directly, with no pointer involved.
    btn->press();
    EXPECT_EQ(calls(), Calls{"count 7"});
}

TEST_F(UiTest, TwoFingersHoldBothPanels) {
    ASSERT_TRUE(h.loadText(kHud));
    h.run(1);
    auto* left = at("HUD/Left").getComponent<vl::TouchPanel>();
    auto* right = at("HUD/Right").getComponent<vl::TouchPanel>();
    ui().pointerDown(1, kLeft);
    h.run(1);
    ui().pointerDown(2, kRight);
    EXPECT_EQ(calls(), (Calls{"L down", "R down"}));
    EXPECT_EQ(left->pointersDown(), 1);
    EXPECT_EQ(right->pointersDown(), 1);
    // A finger slides over to the other half: its up still belongs to the left.
    ui().pointerMove(1, kRight);
    // Lifted over the right half, yet reported to the left panel, which took the press. Without
    // that, the left panel would count a finger that is gone and the right one would lose the
    // finger it still holds.
    ui().pointerUp(1, kRight);
    EXPECT_EQ(calls(), (Calls{"L down", "R down", "L up"}));
    EXPECT_EQ(left->pointersDown(), 0);
    EXPECT_EQ(right->pointersDown(), 1);
    ui().pointerUp(2, kRight);
    ui().pointerUp(2, kRight);  // a repeated up is ignored
    EXPECT_EQ(calls(), (Calls{"L down", "R down", "L up", "R up"}));
    EXPECT_EQ(ui().pointerCount(), 0u);

    // Cancelling lifts every held finger.
    calls().clear();
    ui().pointerDown(1, kLeft);
    ui().pointerDown(3, kRight);
    // Each panel gets its up as if the finger had been lifted, so code that pairs down with up
    // stays balanced.
    ui().cancelPointers();
    EXPECT_EQ(calls(), (Calls{"L down", "R down", "L up", "R up"}));
}

TEST_F(UiTest, TopmostWidgetTakesThePointer) {
    ASSERT_TRUE(h.loadText(kHud));
    h.run(1);
    // The button is drawn after the left panel, so it is on top.
    EXPECT_EQ(ui().hit(kOnButton), &at("HUD/Btn"));
    // A hit names the topmost widget at the point, here the icon, which has no handler of its own.
    EXPECT_EQ(ui().hit(kOnIcon), &at("HUD/Btn/Icon"));
    // From there the search climbs to the nearest ancestor that handles pointers. This is how a
    // press on a decoration inside a button reaches the button.
    EXPECT_EQ(ui().handlerOf(ui().hit(kOnIcon)), &at("HUD/Btn"));
    // The panel's image has an alpha of 0 and is still found: being see-through does not take a
    // widget out of pointer routing.
    EXPECT_EQ(ui().hit(kLeft), &at("HUD/Left"));

    // An active cover over everything blocks both; inactive, it takes nothing.
    at("HUD/Cover").setActive(true);
    // The cover has an image but nothing that handles pointers. It still ends the search, so
    // widgets below it get nothing, which is how a modal backdrop works.
    EXPECT_EQ(ui().hit(kOnButton), &at("HUD/Cover"));
    ui().pointerDown(0, kOnButton);
    ui().pointerUp(0, kOnButton);
    ui().pointerDown(1, kLeft);
    ui().pointerUp(1, kLeft);
    EXPECT_TRUE(calls().empty());
    at("HUD/Cover").setActive(false);
    ui().pointerDown(0, kOnButton);
    ui().pointerUp(0, kOnButton);
    // Exactly one call: the presses made while the cover was up are not delivered later.
    EXPECT_EQ(calls(), Calls{"count 7"});

    // A panel taken out of the way lets the one underneath have it.
    at("HUD/Btn").setActive(false);
    calls().clear();
    ui().pointerDown(0, kOnButton);
    ui().pointerUp(0, kOnButton);
    EXPECT_EQ(calls(), (Calls{"L down", "L up"}));

    // So does a cover destroyed between frames, though it stays until the
    // end of the next frame.
    at("HUD/Cover").setActive(true);
    at("HUD/Cover").destroy();
    calls().clear();
    // No frame has run since the destroy, so the cover still exists and must be skipped because it
    // is marked. The button is still inactive from the step before, which leaves the left panel.
    ui().pointerDown(0, kOnButton);
    ui().pointerUp(0, kOnButton);
    EXPECT_EQ(calls(), (Calls{"L down", "L up"}));
}

TEST_F(UiTest, LaterCanvasOrHigherSortOrderIsOnTop) {
    const char* scene = R"({ "entities": [
      { "name": "A", "components": [ { "type": "Canvas", "sortOrder": 1 } ], "children": [
        { "name": "W", "components": [ { "type": "UIRect" }, { "type": "Image" } ] } ] },
      { "name": "B", "components": [ { "type": "Canvas" } ], "children": [
        { "name": "W", "components": [ { "type": "UIRect" }, { "type": "Image" } ] } ] },
      { "name": "Off", "components": [ { "type": "Canvas", "sortOrder": 5 } ], "children": [
        { "name": "W", "components": [ { "type": "UIRect" }, { "type": "Image", "raycastTarget": false } ] } ] }
    ]})";
    ASSERT_TRUE(h.loadText(scene));
    h.run(1);
    const vec2 centre{540, 960};
    // The list runs from bottom to top by sortOrder: B with 0, A with 1, Off with 5. Pointers look
    // from its far end, drawing from its start.
    EXPECT_EQ(ui().canvases(), (std::vector<vl::Canvas*>{at("B").getComponent<vl::Canvas>(),
                                                         at("A").getComponent<vl::Canvas>(),
                                                         at("Off").getComponent<vl::Canvas>()}));
    EXPECT_EQ(ui().hit(centre),
              &at("A/W"));  // sortOrder 1 over 0; Off's image is no raycast target
    // The new order counts for the very next hit, with no frame in between, so a sorted list must
    // not be kept without checking for this.
    at("A").getComponent<vl::Canvas>()->sortOrder = -1;
    EXPECT_EQ(ui().hit(centre), &at("B/W"));
    at("B").setActive(false);
    EXPECT_EQ(ui().hit(centre), &at("A/W"));

    // The renderer's walk: active entities of a canvas, parents first.
    std::vector<std::string> seen;
    // The two rects passed along are ignored here; the order of the entities is what counts, as
    // parents have to be drawn before the children on top of them.
    ui().visit(*at("A").getComponent<vl::Canvas>(),
               [&](vl::Entity& e, const Rect&, const Rect&) { seen.push_back(e.path()); });
    EXPECT_EQ(seen, (std::vector<std::string>{"A", "A/W"}));
}

TEST_F(UiTest, CanvasListFollowsAddsDestroysAndReenablesInHierarchyOrder) {
    const char* scene = R"({ "entities": [
      { "name": "A", "components": [ { "type": "Canvas" } ], "children": [
        { "name": "Inner", "components": [ { "type": "Canvas", "sortOrder": -9 } ] } ] },
      { "name": "B", "components": [ { "type": "Canvas" } ] },
      { "name": "C", "active": false, "components": [ { "type": "Canvas" } ] }
    ]})";
    ASSERT_TRUE(h.loadText(scene));
    h.run(1);
    // Asks for the list anew on each call, so every check below sees the effect of the change just
    // before it.
    auto names = [&] {
        std::vector<std::string> out;
        for (vl::Canvas* c : ui().canvases()) out.push_back(c->entity().path());
        return out;
    };
    using Names = std::vector<std::string>;
    EXPECT_EQ(names(), (Names{"A", "B"}));  // nested and inactive ones left out
    // Off and on again: still in hierarchy order, not at the end.
    at("A").getComponent<vl::Canvas>()->setEnabled(false);
    EXPECT_EQ(names(), (Names{"B"}));
    at("A").getComponent<vl::Canvas>()->setEnabled(true);
    at("C").setActive(true);
    // A comes back in front of B, its place in the hierarchy, although it was enabled last.
    // Appending it would put it on top of B.
    EXPECT_EQ(names(), (Names{"A", "B", "C"}));
    at("A").setActive(false);
    // The same through the entity instead of the component, since either one can take a canvas out
    // of the list.
    at("A").setActive(true);
    EXPECT_EQ(names(), (Names{"A", "B", "C"}));
    // Added at run time, under a canvas (nested) or on its own.
    vl::Entity* d = h.engine.createEntity("D");
    // Created last but listed first, because sortOrder is compared before the place in the
    // hierarchy.
    d->addComponent<vl::Canvas>()->sortOrder = -1;
    // Placed under B, which already has a canvas, so it is part of that one and must not appear in
    // the list.
    h.engine.createEntity("E", &at("B"))->addComponent<vl::Canvas>();
    EXPECT_EQ(names(), (Names{"D", "A", "B", "C"}));
    // Destroyed: gone after the frame; the inner canvas is then a top one.
    h.engine.destroy(at("A").getComponent<vl::Canvas>());
    h.run(1);
    // The component was destroyed, not the entity, so Inner lives on under A. With no canvas above
    // it any more it counts as a root, and its sortOrder of -9, ignored while nested, puts it
    // first.
    EXPECT_EQ(names(), (Names{"A/Inner", "D", "B", "C"}));

    // Sliders and scroll views added at run time are laid out.
    vl::Entity* fill = h.engine.createEntity("Fill", &at("B"));
    fill->addComponent<vl::UIRect>();
    vl::Entity* bar = h.engine.createEntity("Bar", &at("B"));
    bar->addComponent<vl::UIRect>();
    auto* slider = bar->addComponent<vl::Slider>();
    // Set as a pointer here, where a scene file gives a path; the layout must treat both alike.
    slider->fill = fill;
    slider->value = 7;
    h.run(1);
    // The out-of-range 7 is brought back to 1 and written into the field, so readers see the value
    // that is shown.
    EXPECT_EQ(slider->value, 1);
    EXPECT_EQ(fill->getComponent<vl::UIRect>()->anchorMax.x, 1);
}

// The bar spans x 140 to 940. The list spans x 40 to 1040, and its content is pinned to the left
// edge and three times as wide, so that there is something to scroll.
const char* kWidgets = R"({ "entities": [
  { "name": "Probe", "components": [ { "type": "tUiProbe" } ] },
  { "name": "C", "components": [ { "type": "Canvas" } ], "children": [
    { "name": "Bar", "components": [ { "type": "UIRect", "sizeDelta": [800, 40] },
        { "type": "Slider", "value": 0.25, "fill": "C/Bar/Fill" } ], "children": [
      { "name": "Fill", "components": [ { "type": "UIRect", "anchorMin": [0, 0], "anchorMax": [1, 1],
          "pivot": [0, 0.5], "sizeDelta": [0, 0] }, { "type": "Image", "fillAmount": 1 } ] } ] },
    { "name": "List", "components": [ { "type": "UIRect", "anchoredPosition": [0, -500], "sizeDelta": [1000, 300] },
        { "type": "Image" }, { "type": "ScrollView", "content": "C/List/Content" } ], "children": [
      { "name": "Content", "components": [ { "type": "UIRect", "anchorMin": [0, 0], "anchorMax": [0, 1],
          "pivot": [0, 0.5], "sizeDelta": [3000, 0] } ], "children": [
        { "name": "Item", "components": [ { "type": "UIRect", "anchorMin": [0, 0.5], "anchorMax": [0, 0.5],
            "pivot": [0, 0.5], "anchoredPosition": [100, 0], "sizeDelta": [200, 200] },
            { "type": "Image" },
            { "type": "Button", "onClick": [ { "target": "Probe", "call": "tUiProbe.ping" } ] } ] } ] } ] }
  ] }
]})";

TEST_F(UiTest, SliderValueDrivesItsFill) {
    ASSERT_TRUE(h.loadText(kWidgets));
    h.run(1);
    auto* slider = at("C/Bar").getComponent<vl::Slider>();
    // The value becomes the fill's right anchor, so the fill's width follows the bar: 0.25 * 800 =
    // 200 pixels.
    EXPECT_FLOAT_EQ(at("C/Bar/Fill").getComponent<vl::UIRect>()->anchorMax.x, 0.25f);
    expectRect(rect("C/Bar/Fill"), 140, 940, 200, 40, "quarter");
    slider->value = 1.5f;  // clamped
    h.run(1);
    EXPECT_FLOAT_EQ(slider->value, 1.0f);
    expectRect(rect("C/Bar/Fill"), 140, 940, 800, 40, "full");

    // Not interactable (a progress bar): pointers leave the value alone.
    ui().pointerDown(0, {340, 960});
    ui().pointerUp(0, {340, 960});
    EXPECT_FLOAT_EQ(slider->value, 1.0f);
    slider->interactable = true;
    // 340 is 200 pixels into the 800 of the bar, which gives 0.25. The value jumps there on the
    // press itself, without waiting for a move or a release.
    ui().pointerDown(0, {340, 960});
    EXPECT_FLOAT_EQ(slider->value, 0.25f);
    // Far past the bar's end at 940 and off the screen as well. The slider keeps the finger it was
    // pressed with, and the value stops at 1.
    ui().pointerMove(0, {2000, 960});
    ui().pointerUp(0, {2000, 960});
    EXPECT_FLOAT_EQ(slider->value, 1.0f);
}

TEST_F(UiTest, ScrollViewPositionsAndDragsItsContentWithinBounds) {
    ASSERT_TRUE(h.loadText(kWidgets));
    auto* sv = at("C/List").getComponent<vl::ScrollView>();
    // The view spans x 40..1040; the content is 3000 wide, so it travels 2000.
    struct Case {
        float pos, expectedPos, left;
    };
    // The content's left edge is 40 - 2000 * position: 40 at 0, -960 at one half, -1960 at 1.
    // Positions of 2 and -1 are clamped, and the clamped value is stored.
    for (const Case& c : {Case{0, 0, 40}, Case{0.5f, 0.5f, -960}, Case{1, 1, -1960},
                          Case{2, 1, -1960}, Case{-1, 0, 40}}) {
        sv->horizontalNormalizedPosition = c.pos;
        h.run(1);
        EXPECT_FLOAT_EQ(sv->horizontalNormalizedPosition, c.expectedPos) << c.pos;
        EXPECT_NEAR(rect("C/List/Content").x, c.left, 0.05f) << c.pos;
        EXPECT_NEAR(rect("C/List/Content").w, 3000, 0.05f);
    }

    // Dragging from the item 1000 px to the left scrolls half way and is no click.
    sv->horizontalNormalizedPosition = 0;
    h.run(1);
    // At position 0 the item's centre is at x 40 + 100 + 100 = 240. The point is kept as a copy,
    // so it stays put while the item scrolls away.
    const vec2 item = rect("C/List/Content/Item").center();
    ui().pointerDown(1, item);
    // At first the press belongs to the button, as it could still turn out to be a click.
    EXPECT_TRUE(at("C/List/Content/Item").getComponent<vl::Button>()->pressed());
    ui().pointerMove(1, {item.x - 1000, item.y});
    // 1000 of the 2000 pixels of travel make one half. Dragging left raises the position, since
    // the content follows the finger.
    EXPECT_NEAR(sv->horizontalNormalizedPosition, 0.5f, 1e-4f);
    // Once the finger has moved this far it is a drag, and the button has to let go, or the
    // release would fire it.
    EXPECT_FALSE(at("C/List/Content/Item").getComponent<vl::Button>()->pressed());
    ui().pointerMove(1, {item.x - 5000, item.y});
    EXPECT_FLOAT_EQ(sv->horizontalNormalizedPosition, 1.0f);
    ui().pointerMove(1, {item.x + 5000, item.y});
    EXPECT_FLOAT_EQ(sv->horizontalNormalizedPosition, 0.0f);
    // The list is back at 0, so this release is right on the item again, and even so it must not
    // count as a click.
    ui().pointerUp(1, item);
    EXPECT_TRUE(calls().empty());

    // Scrolled out of the view, the item takes no pointers there.
    sv->horizontalNormalizedPosition = 1;
    h.run(1);
    // With the list at its end the centre is at 240 - 2000 = -1760, left of the view's edge at 40.
    const vec2 gone = rect("C/List/Content/Item").center();
    EXPECT_LT(gone.x, 40);
    EXPECT_EQ(ui().hit(gone), nullptr);
    // The tap is refused and reports it, so a script can't press something a finger could not
    // reach.
    EXPECT_FALSE(ui().tap(at("C/List/Content/Item")));
    sv->horizontalNormalizedPosition = 0;
    // The position was changed without running a frame, so the tap has to bring the layout up to
    // date before it looks for the item.
    EXPECT_TRUE(ui().tap(at("C/List/Content/Item")));  // laid out on demand
    EXPECT_EQ(calls(), Calls{"ping"});
}

TEST_F(UiTest, ScriptedTapHoldAndRelease) {
    ASSERT_TRUE(h.loadText(kHud));
    h.run(1);
    // The button's own icon covers its centre at (240, 660). A child of the target on top must not
    // count as something in the way.
    EXPECT_TRUE(ui().tap(at("HUD/Btn")));
    EXPECT_TRUE(ui().tap(at("HUD/Btn/Icon")));  // its image child presses it as a finger would
    EXPECT_EQ(calls(), (Calls{"count 7", "count 7"}));

    calls().clear();
    EXPECT_TRUE(ui().hold(at("HUD/Left")));
    EXPECT_TRUE(ui().hold(at("HUD/Right")));
    // Returns true because the panel is held as asked, but the count below stays at 2, so a single
    // release is enough to let go.
    EXPECT_TRUE(ui().hold(at("HUD/Right")));  // already held: no second finger
    EXPECT_EQ(ui().pointerCount(), 2u);
    h.run(3);
    EXPECT_TRUE(ui().release(at("HUD/Left")));
    // False tells the script that there was nothing to let go of, and no second up is sent.
    EXPECT_FALSE(ui().release(at("HUD/Left")));  // not held any more
    EXPECT_TRUE(ui().release(at("HUD/Right")));
    EXPECT_EQ(calls(), (Calls{"L down", "R down", "L up", "R up"}));

    // Refused: takes no pointers, inactive, covered.
    calls().clear();
    // The label has text but nothing that takes pointers, so it can't be the target, although it
    // lies inside a working button.
    EXPECT_FALSE(ui().tap(at("HUD/Btn/Label")));
    at("HUD/Btn").setActive(false);
    EXPECT_FALSE(ui().tap(at("HUD/Btn")));
    EXPECT_FALSE(ui().hold(at("HUD/Btn")));
    at("HUD/Btn").setActive(true);
    at("HUD/Cover").setActive(true);
    EXPECT_FALSE(ui().tap(at("HUD/Btn")));
    EXPECT_TRUE(calls().empty());
    // A refused hold must leave no finger behind, or it would stay down for the rest of the
    // script.
    EXPECT_EQ(ui().pointerCount(), 0u);

    // A held panel hidden meanwhile still gets its up.
    at("HUD/Cover").setActive(false);
    EXPECT_TRUE(ui().hold(at("HUD/Left")));
    at("HUD/Left").setActive(false);
    // An inactive panel can't be found by a hit, so the release has to go by the held finger
    // instead. The up still reaches the panel, which would otherwise think it is held.
    EXPECT_TRUE(ui().release(at("HUD/Left")));
    EXPECT_EQ(calls(), (Calls{"L down", "L up"}));
}

TEST_F(UiTest, FieldsReadAndWriteByName) {
    ASSERT_TRUE(h.loadText(kHud));
    h.run(1);
    EXPECT_EQ(h.get("HUD/Btn/Label", "Text.alignment"), 4);
    EXPECT_EQ(h.get("HUD/Btn/Label", "Text.text"), "开始");
    h.set("HUD/Btn", "Button.interactable", false);
    // Calling press by name obeys the interactable flag as well, so switching a button off also
    // stops calls that do not come from a pointer.
    h.call("HUD/Btn", "Button.press");
    EXPECT_TRUE(calls().empty());
    // Reads as x, y, width and height in screen pixels, the button's place on the 1080 x 1920
    // screen, not its anchored position.
    EXPECT_EQ(h.get("HUD/Btn", "UIRect.rect"), (vl::json{140, 610, 200, 100}));
    // Bindings read back in the form the scene gives them: a list of entries, each with its target
    // and call.
    EXPECT_EQ(h.get("HUD/Left", "TouchPanel.onPointerDown")[0]["call"], "tUiProbe.note");
    const vl::json dump = vl::dumpState(h.engine);
    // No test code set a size here, so this is also the screen size the harness starts with, on
    // which the pixel positions in these tests rest.
    EXPECT_EQ(dump["ui"]["screen"], (vl::json{1080, 1920}));
}

}  // namespace
