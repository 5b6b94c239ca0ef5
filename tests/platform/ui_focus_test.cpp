// Keyboard and gamepad focus: which buttons it may rest on (read from what a
// pointer could reach), where the arrows and the d-pad move it, what press
// and back do, and when it shows.
#include "platform/ui_focus.hpp"

#include <gtest/gtest.h>

#include "support/harness.hpp"

namespace focustest {

class tFocusProbe : public vl::Component {
    VL_COMPONENT(tFocusProbe)
public:
    static std::vector<std::string>& calls() {
        static std::vector<std::string> c;
        return c;
    }
    void note(const std::string& s) { calls().push_back(s); }
    void openPanel() { entity().find("Panel")->setActive(true); }
    void closePanel() { entity().find("Panel")->setActive(false); }
};
void tFocusProbe::describe(vl::Fields<tFocusProbe>& f) {
    f.op("note", &tFocusProbe::note)
        .op("openPanel", &tFocusProbe::openPanel)
        .op("closePanel", &tFocusProbe::closePanel);
}
VL_REGISTER(tFocusProbe)

}  // namespace focustest

namespace {

using focustest::tFocusProbe;
using vl::json;
using Cmd = vl::Focus::Command;

// A button at (x, y) of the 1080 x 1920 canvas (y up from the centre).
json button(const std::string& name, float x, float y, json extra = json::object()) {
    json b = {{"type", "Button"},
              {"onClick", {{{"target", "Root"}, {"call", "tFocusProbe.note"}, {"arg", name}}}}};
    for (auto& [k, v] : extra.items()) b[k] = v;
    return {{"name", name},
            {"components",
             {{{"type", "UIRect"}, {"anchoredPosition", {x, y}}, {"sizeDelta", {200, 100}}},
              {{"type", "Image"}},
              b}}};
}

// A 2 x 2 grid (A B over C D), a top-bar button play steers around, an
// off switch, and a panel (closed) whose backdrop covers the screen, with
// Ok and a cancel control the focus lands on.
std::string scene() {
    json grid = json::array({button("A", -200, 200), button("B", 200, 200), button("C", -200, -200),
                             button("D", 200, -200), button("Bar", 0, 800, {{"navigable", false}}),
                             button("Off", 0, -800, {{"interactable", false}})});
    json panel = {
        {"name", "Panel"},
        {"active", false},
        {"components",
         {{{"type", "UIRect"}, {"anchorMin", {0, 0}}, {"anchorMax", {1, 1}}, {"sizeDelta", {0, 0}}},
          {{"type", "Image"}}}},
        {"children",
         {button("Ok", -200, 0),
          button("Close", 200, 0, {{"cancel", true}, {"focusFirst", true}})}}};
    grid.push_back(panel);
    json root = {{"name", "Root"},
                 {"components", {{{"type", "Canvas"}}, {{"type", "tFocusProbe"}}}},
                 {"children", grid}};
    return json{{"entities", {root}}}.dump();
}

class FocusTest : public ::testing::Test {
protected:
    void SetUp() override {
        tFocusProbe::calls().clear();
        ASSERT_TRUE(h.loadText(scene()));
        h.run(1);
    }
    vl::Focus& focus() { return *h.engine.subsystem<vl::Focus>(); }
    std::string focused() {
        const vl::Entity* e = focus().focused();
        return e ? e->name() : "";
    }
    // One frame with these pad buttons pressed (and let go after it).
    void pad(std::initializer_list<const char*> buttons) {
        for (const char* b : buttons) h.engine.input.pressButton(b);
        h.run(1);
        for (const char* b : buttons) h.engine.input.releaseButton(b);
        h.run(1);
    }
    void key(const char* k) {
        h.engine.input.pressKey(k);
        h.run(1);
        h.engine.input.releaseKey(k);
        h.run(1);
    }
    std::vector<std::string>& calls() { return tFocusProbe::calls(); }
    vltest::Harness h;
};

TEST_F(FocusTest, RestsOnlyOnReachableNavigableInteractableButtons) {
    std::vector<std::string> names;
    for (vl::Entity* e : focus().candidates()) names.push_back(e->name());
    EXPECT_EQ(names, (std::vector<std::string>{"A", "B", "C", "D"}));
    h.call("Root", "tFocusProbe.openPanel");
    h.run(1);
    names.clear();
    for (vl::Entity* e : focus().candidates()) names.push_back(e->name());
    // The panel's backdrop covers the grid.
    EXPECT_EQ(names, (std::vector<std::string>{"Ok", "Close"}));
}

TEST_F(FocusTest, HiddenUntilAKeyOrButtonAndGoneOnAPointerPress) {
    EXPECT_EQ(focused(), "");
    pad({"DPRIGHT"});  // the first press only shows it, on the first button
    EXPECT_EQ(focused(), "A");
    EXPECT_TRUE(calls().empty());
    auto* ui = h.engine.subsystem<vl::UI>();
    ui->pointerDown(0, {10, 10});
    ui->pointerUp(0, {10, 10});
    h.run(1);
    EXPECT_EQ(focused(), "");
    key("DOWN");
    EXPECT_EQ(focused(), "A");  // shown again where it was
}

TEST_F(FocusTest, ArrowsAndDpadMoveToTheNeighbourThatWay) {
    struct Case {
        const char* from;
        Cmd dir;
        const char* to;
    };
    const Case cases[] = {{"A", Cmd::Right, "B"}, {"B", Cmd::Down, "D"}, {"D", Cmd::Left, "C"},
                          {"C", Cmd::Up, "A"},    {"A", Cmd::Left, "A"}, {"A", Cmd::Up, "A"},
                          {"D", Cmd::Up, "B"}};
    pad({"DPUP"});
    for (const Case& c : cases) {
        // Walk to the start along the grid, then take the step.
        while (focused() != c.from) {
            const std::string f = focused();
            if (f == "A") pad({"DPRIGHT"});
            if (f == "B") pad({"DPDOWN"});
            if (f == "D") pad({"DPLEFT"});
            if (f == "C") pad({"DPUP"});
        }
        const char* keyName = c.dir == Cmd::Up     ? "UP"
                              : c.dir == Cmd::Down ? "DOWN"
                              : c.dir == Cmd::Left ? "LEFT"
                                                   : "RIGHT";
        key(keyName);
        EXPECT_EQ(focused(), c.to) << c.from << " " << keyName;
    }
}

TEST_F(FocusTest, PressFiresTheFocusedButtonAndBackTheCancelOne) {
    pad({"DPDOWN"});
    pad({"DPRIGHT"});
    pad({"A"});
    key("RETURN");
    key("SPACE");
    EXPECT_EQ(calls(), (std::vector<std::string>{"B", "B", "B"}));
    // No cancel control on the grid: back is left to the game.
    h.engine.input.pressKey("ESCAPE");
    h.run(1);
    EXPECT_EQ(calls().size(), 3u);
    h.engine.input.releaseKey("ESCAPE");

    h.call("Root", "tFocusProbe.openPanel");
    h.run(1);
    EXPECT_EQ(focused(), "Close");  // the panel opens where it says
    pad({"DPLEFT"});
    EXPECT_EQ(focused(), "Ok");
    pad({"B"});  // back presses the cancel control wherever the focus is
    EXPECT_EQ(calls().back(), "Close");
}

TEST_F(FocusTest, FocusLeavesAClosedPanelForTheScreenBelow) {
    pad({"DPDOWN"});
    pad({"DPRIGHT"});
    EXPECT_EQ(focused(), "B");
    h.call("Root", "tFocusProbe.openPanel");
    h.run(1);
    EXPECT_EQ(focused(), "Close");
    pad({"DPLEFT"});
    EXPECT_EQ(focused(), "Ok");
    h.call("Root", "tFocusProbe.closePanel");
    h.run(1);
    EXPECT_EQ(focused(), "A");  // the old focus is not remembered across panels
}

// A slider takes the focus like a button; left and right step its value by
// a tenth (within 0..1), up and down move on.
TEST(FocusSlider, LeftAndRightStepAFocusedSliderUpAndDownMoveOn) {
    json slider = {
        {"name", "Volume"},
        {"components",
         {{{"type", "UIRect"}, {"anchoredPosition", {0, -200}}, {"sizeDelta", {400, 60}}},
          {{"type", "Image"}},
          {{"type", "Slider"}, {"value", 0.75}, {"interactable", true}}}}};
    json still = {{"name", "Still"},
                  {"components",
                   {{{"type", "UIRect"}, {"anchoredPosition", {0, -500}}, {"sizeDelta", {400, 60}}},
                    {{"type", "Image"}},
                    {{"type", "Slider"}, {"value", 0.5}}}}};
    json root = {{"name", "Root"},
                 {"components", {{{"type", "Canvas"}}, {{"type", "tFocusProbe"}}}},
                 {"children", json::array({button("A", 0, 200), slider, still})}};
    vltest::Harness h;
    ASSERT_TRUE(h.loadText(json{{"entities", {root}}}.dump()));
    h.run(1);
    auto& focus = *h.engine.subsystem<vl::Focus>();
    auto press = [&](const char* k) {
        h.engine.input.pressKey(k);
        h.run(1);
        h.engine.input.releaseKey(k);
        h.run(1);
    };
    auto value = [&] { return h.find("Root/Volume")->getComponent<vl::Slider>()->value; };
    std::vector<std::string> names;
    for (vl::Entity* e : focus.candidates()) names.push_back(e->name());
    EXPECT_EQ(names, (std::vector<std::string>{"A", "Volume"}));  // not the still one
    press("DOWN");                                                // shows the focus on A
    press("DOWN");
    ASSERT_NE(focus.focused(), nullptr);
    EXPECT_EQ(focus.focused()->name(), "Volume");
    press("RIGHT");
    EXPECT_FLOAT_EQ(value(), 0.8f);  // onto the next tenth
    press("RIGHT");
    press("RIGHT");
    press("RIGHT");
    EXPECT_FLOAT_EQ(value(), 1.0f);
    for (int i = 0; i < 4; ++i) press("LEFT");
    EXPECT_FLOAT_EQ(value(), 0.6f);
    EXPECT_EQ(focus.focused()->name(), "Volume");  // left and right stayed on it
    press("UP");
    EXPECT_EQ(focus.focused()->name(), "A");
}

}  // namespace
