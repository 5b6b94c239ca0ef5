#pragma once
// The frame loop. Each frame: the input script's due events (and, in a
// window, the player's events) apply, then the engine steps once.
//
// Headless: every frame advances by --dt as fast as the machine runs. The
// run ends after --frames frames; without --frames it ends after the frame
// in which the input script's last event applied, or (no script) on SIGINT
// or SIGTERM. Windowed: see window.hpp; the run ends when the window is
// closed or after --frames frames.
#include <cstdint>

#include "app/input_script.hpp"
#include "app/options.hpp"
#include "platform/engine.hpp"

namespace vlapp {

struct RunStats {
    std::int64_t frames = 0;
};

// Runs the headless loop; returns the frames run.
RunStats runHeadless(const Options& opts, vl::Engine& engine, InputScript& script,
                     ControlPresser* presser);

// Ends a loop from a signal handler or elsewhere.
void requestQuit();
bool quitRequested();
void installSignalHandlers();

}  // namespace vlapp
