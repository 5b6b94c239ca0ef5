#pragma once
// The windowed game (a Session): a resizable portrait window, about
// 540 x 960 and fitted to the screen, high-DPI aware, F11 fullscreen; an
// accelerated renderer with vsync where there is one, the software renderer
// otherwise; SDL2_mixer sound.
//
// Frame pacing: after each present the loop sleeps what is left of the
// target frame time (engine.time.targetFrameRate(), 60 when unset), so it
// never spins even where vsync is missing or does not block (a virtual X
// server). While the window is minimised, or unfocused with the player's
// setting "pauseWhenUnfocused" on (the default, settings.hpp), the game does
// not tick or draw and blocks in SDL_WaitEventTimeout, sound paused; coming
// back restarts the frame clock, so there is no big step. The preference
// store and the settings are flushed on focus loss, on minimise and on quit.
//
// Input: keys go to engine.input by SDL name, upper-cased ("A", "D",
// "ESCAPE"); F3 toggles the debug overlay, F11 fullscreen, F12 saves a
// screenshot into the data directory. The mouse is pointer 0 of the UI,
// fingers are pointers 1, 2, ... (touch positions are normalised by SDL and
// scaled to output pixels); synthetic mouse events from touches are off.
// Gamepads (app/gamepads.hpp) come and go while the game runs; their
// buttons go to engine.input as pad buttons.
//
// --record FILE writes the player's inputs as an input script while playing:
// key-down/key-up of game keys, pad-down/pad-up of gamepad buttons, "hold"/"release" of touch
// panels and "tap" of buttons (written when the press completes on the button), each stamped with
// the game time of the frame it applied in.
#include "app/session.hpp"

namespace vlapp {

std::unique_ptr<Session> openWindowSession(const Options& opts, std::string& error);

}  // namespace vlapp
