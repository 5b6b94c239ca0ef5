// Gamepads come and go while the game runs: a virtual pad (SDL's own, no
// hardware) is plugged in, pressed, pushed and pulled out, and the game
// hears the buttons by name, the stick as directions, and every held button
// let go when the pad leaves.
#include "app/gamepads.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

class GamepadsTest : public ::testing::Test {
protected:
    void SetUp() override {
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        std::string why;
        if (!pads.open(why)) GTEST_SKIP() << "no controller subsystem: " << why;
    }
    void TearDown() override {
        if (joy) SDL_JoystickClose(joy);
        if (index >= 0) SDL_JoystickDetachVirtual(index);
        pump();
    }
    // Plugs a virtual pad in (SDL reports it as a game controller).
    bool plug() {
        index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                          SDL_CONTROLLER_BUTTON_MAX, 0);
        if (index < 0) return false;
        joy = SDL_JoystickOpen(index);
        pump();
        return joy != nullptr && pads.connected() == 1;
    }
    void pump() {
        SDL_Event ev;
        SDL_PumpEvents();
        while (SDL_PollEvent(&ev))
            pads.handle(
                ev,
                [&](const std::string& b, bool down) { heard.push_back((down ? "+" : "-") + b); },
                [&](const std::string& line) { log.push_back(line); });
    }
    vlapp::Gamepads pads;
    SDL_Joystick* joy = nullptr;
    int index = -1;
    std::vector<std::string> heard, log;
};

TEST_F(GamepadsTest, ButtonsAndStickByNameAndAllLetGoWhenUnplugged) {
    if (!plug()) GTEST_SKIP() << "no virtual pads here: " << SDL_GetError();
    EXPECT_EQ(log.front().rfind("gamepad: connected", 0), 0u);
    SDL_JoystickSetVirtualButton(joy, SDL_CONTROLLER_BUTTON_A, 1);
    pump();
    SDL_JoystickSetVirtualButton(joy, SDL_CONTROLLER_BUTTON_A, 0);
    SDL_JoystickSetVirtualButton(joy, SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 1);
    pump();
    // The stick: past the dead zone it presses, a little back it stays, well back it lets go.
    SDL_JoystickSetVirtualAxis(joy, SDL_CONTROLLER_AXIS_LEFTX, -24000);
    pump();
    SDL_JoystickSetVirtualAxis(joy, SDL_CONTROLLER_AXIS_LEFTX, -14000);
    pump();
    SDL_JoystickSetVirtualAxis(joy, SDL_CONTROLLER_AXIS_LEFTX, -4000);
    pump();
    SDL_JoystickSetVirtualAxis(joy, SDL_CONTROLLER_AXIS_LEFTY, 30000);
    pump();
    EXPECT_EQ(heard, (std::vector<std::string>{"+A", "-A", "+LEFTSHOULDER", "+STICKLEFT",
                                               "-STICKLEFT", "+STICKDOWN"}));
    heard.clear();
    SDL_JoystickClose(joy);
    joy = nullptr;
    SDL_JoystickDetachVirtual(index);
    index = -1;
    pump();
    std::sort(heard.begin(), heard.end());
    EXPECT_EQ(heard, (std::vector<std::string>{"-LEFTSHOULDER", "-STICKDOWN"}));
    EXPECT_EQ(pads.connected(), 0u);
    EXPECT_EQ(log.back(), "gamepad: disconnected");
}

}  // namespace
