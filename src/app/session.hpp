#pragma once
// The windowed game: the window, its renderer, the sound output and the
// real-time frame loop (see window.hpp), and the offscreen screenshot of a
// headless run.
#include <memory>
#include <string>

#include "app/input_script.hpp"
#include "app/options.hpp"
#include "platform/engine.hpp"

namespace vlapp {

class Session {
public:
    virtual ~Session() = default;
    // Opens the window; nullptr with a reason when there is no display.
    static std::unique_ptr<Session> open(const Options& opts, std::string& error);
    // Hooks the engine up: screen size, sound output.
    virtual void attach(vl::Engine& engine) = 0;
    // The loop, until the window closes (or --frames frames ran): begin(),
    // frame() while it returns true, end(). The desktop calls run(), which
    // blocks; the browser calls frame() from its animation frame.
    void run(vl::Engine& engine, InputScript& script, ControlPresser* presser) {
        begin(engine, script, presser);
        while (frame(engine)) {
        }
        end(engine);
    }
    virtual void begin(vl::Engine& engine, InputScript& script, ControlPresser* presser) = 0;
    // One frame: events, script, step, draw, present (and, on the desktop,
    // the wait for the next frame's time). False once the run is over.
    virtual bool frame(vl::Engine& engine) = 0;
    // Flushes the preferences; the session stays attached.
    virtual void end(vl::Engine& engine) = 0;
    // Writes a PNG of the last frame.
    virtual bool screenshot(vl::Engine& engine, const std::string& file, std::string& error) = 0;
    // Unhooks before the engine goes away.
    virtual void detach(vl::Engine& engine) = 0;
};

// Renders the current state with the software renderer into a PNG.
bool offscreenScreenshot(vl::Engine& engine, const Options& opts, const std::string& file,
                         std::string& error);

// tap/hold/release of input scripts through the UI subsystem.
std::unique_ptr<ControlPresser> makeUiPresser(vl::Engine& engine);

}  // namespace vlapp
