// Recording the player's inputs as an input script that replays them.
#include "app/recorder.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "support/harness.hpp"

namespace {

using vlapp::EventKind;

// Each event goes to both the recorder and the real UI, and the text written is then compared line
// for line. The recorder is given no position when a pointer lifts, so whether a tap counts has to
// come from what the UI did with it.
TEST(AppRecorder, WritesKeysPadButtonsPanelHoldsAndCompletedButtonTaps) {
    vltest::Harness h;
    ASSERT_TRUE(h.loadText(
        R"({"entities": [{"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
        {"name": "Btn", "components": [
            {"type": "UIRect", "anchoredPosition": [-300, 0], "sizeDelta": [200, 200]},
            {"type": "Image"}, {"type": "Button"}]},
        {"name": "Left", "components": [
            {"type": "UIRect", "anchoredPosition": [300, 0], "sizeDelta": [200, 200]},
            {"type": "Image"}, {"type": "TouchPanel"}]}]}]})"))
        << h.engine.scenes.lastError();
    h.run(1);
    vl::UI& ui = *h.engine.subsystem<vl::UI>();
    const vl::vec2 btn = ui.rectOf(*h.find("Canvas/Btn")).center();
    const vl::vec2 panel = ui.rectOf(*h.find("Canvas/Left")).center();
    const vl::vec2 empty(20, 20);

    std::ostringstream out;
    vlapp::InputRecorder rec(out);
    rec.watch(ui);
    // The recorder hears of a press before the UI acts on it, and of a lift only after. Swapping
    // the calls in the lift would ask it for a tap before the button had fired.
    auto press = [&](double t, int id, vl::vec2 at) {
        rec.pointerDown(t, id, at, ui);
        ui.pointerDown(id, at);
    };
    auto lift = [&](double t, int id, vl::vec2 at) {
        ui.pointerUp(id, at);
        rec.pointerUp(t, id);
    };
    rec.key(0.25, true, "D");
    press(0.5, 0, btn);
    lift(0.75, 0, btn);  // a tap, written at the lift
    press(1.0, 0, btn);
    lift(1.25, 0, empty);  // slid off: the button does not fire, nothing written
    // Finger 1 stays down while finger 2 comes and goes, so holds must be kept per pointer id: the
    // release at 2.5 passes only id 1, yet has to name Canvas/Left.
    press(1.5, 1, panel);  // a finger holds the panel
    press(1.5, 2, empty);  // nothing there
    lift(1.75, 2, empty);
    rec.key(2.0, false, "D");
    lift(2.5, 1, panel);
    press(3.0, 1, panel);
    rec.key(3.0, true, "A");
    rec.button(3.1, true, "START");
    rec.button(3.2, false, "START");
    rec.button(3.3, true, "LEFTSHOULDER");
    // D and START are already up, so just A, LEFTSHOULDER and the panel get a closing line, in the
    // order keys, pad buttons, panels, all stamped 3.5.
    rec.cancel(3.5);  // focus lost: everything held lets go

    const std::string expected =
        "0.25 key-down D\n0.75 tap Canvas/Btn\n1.5 hold Canvas/Left\n2 key-up D\n2.5 release "
        "Canvas/Left\n"
        "3 hold Canvas/Left\n3 key-down A\n3.1 pad-down START\n3.2 pad-up START\n"
        "3.3 pad-down LEFTSHOULDER\n3.5 key-up A\n3.5 pad-up LEFTSHOULDER\n"
        "3.5 release Canvas/Left\n";
    EXPECT_EQ(out.str(), expected);
    // And it reads back as a script.
    EXPECT_EQ(vlapp::parseInputScript(out.str(), "rec.txt").size(), 13u);
    rec.unwatch(ui);
}

// The click handlers run inside the UI's pointerUp and change what is on screen, so the path
// written afterwards must be that of the button as it was when pressed.
TEST(AppRecorder, WritesTapsOnButtonsThatHideThemselvesOpenAPanelOverThemOrLoadAScene) {
    vltest::Harness h;
    auto button = [](const char* name, int x, const std::string& onClick) {
        return std::string(R"({"name": ")") + name + R"(", "components": [
            {"type": "UIRect", "anchoredPosition": [)" +
               std::to_string(x) + R"(, 0], "sizeDelta": [200, 200]},
            {"type": "Image"}, {"type": "Button", "onClick": [)" +
               onClick + "]}]}";
    };
    // Close sits at the same -300 as Open, inside a panel that starts inactive. One point
    // therefore hits Open first and Close once the panel is up.
    ASSERT_TRUE(h.loadText(
        R"({"entities": [
        {"name": "Menu", "components": [{"type": "zMenuPanel", "panel": "Canvas/Panel"}]},
        {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [)" +
        button("Open", -300, R"({"target": "Menu", "call": "zMenuPanel.f_TurnOn"})") + ", " +
        button("Go", 300,
               R"({"target": "Menu", "call": "zMenuPanel.f_LoadScene", "arg": "Splash"})") +
        R"(, {"name": "Panel", "active": false, "components": [
                {"type": "UIRect", "anchorMin": [0, 0], "anchorMax": [1, 1]}, {"type": "Image"}], "children": [)" +
        button("Close", -300, R"({"target": "Menu", "call": "zMenuPanel.f_TurnOff"})") + "]}]}]}"))
        << h.engine.scenes.lastError();
    h.run(1);
    vl::UI& ui = *h.engine.subsystem<vl::UI>();
    // Both centres are read once, while the first scene is still loaded; the last tap replaces
    // that scene.
    const vl::vec2 left = ui.rectOf(*h.find("Canvas/Open")).center();
    const vl::vec2 right = ui.rectOf(*h.find("Canvas/Go")).center();

    std::ostringstream out;
    vlapp::InputRecorder rec(out);
    rec.watch(ui);
    auto tap = [&](double t, vl::vec2 at) {
        rec.pointerDown(t, 0, at, ui);
        ui.pointerDown(0, at);
        ui.pointerUp(0, at);
        rec.pointerUp(t, 0);
    };
    tap(0.5, left);  // opens the panel over itself
    EXPECT_TRUE(h.find("Canvas/Panel")->activeSelf());
    tap(1.0, left);  // the panel's close button hides the panel, itself with it
    EXPECT_FALSE(h.find("Canvas/Panel")->activeSelf());
    // By the time the recorder hears of this lift, Splash is the active scene, so looking
    // Canvas/Go up at that moment would be too late.
    tap(1.5, right);  // loads another scene at once, the button going with this one
    EXPECT_EQ(h.engine.scenes.activeName(), "Splash");
    rec.unwatch(ui);
    EXPECT_EQ(out.str(), "0.5 tap Canvas/Open\n1 tap Canvas/Panel/Close\n1.5 tap Canvas/Go\n");
}

}  // namespace
