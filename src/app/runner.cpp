#include "app/runner.hpp"

#include <algorithm>
#include <atomic>
#include <csignal>

namespace vlapp {

namespace {
std::atomic<bool> g_quit{false};
extern "C" void onSignal(int) { g_quit.store(true); }
}  // namespace

void requestQuit() { g_quit.store(true); }
bool quitRequested() { return g_quit.load(); }
void installSignalHandlers() {
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
}

RunStats runHeadless(const Options& opts, vl::Engine& engine, InputScript& script,
                     ControlPresser* presser) {
    RunStats stats;
    const bool untilScriptEnds = !opts.frames && script.size() > 0;
    // Frames held by an advert (--ads house) move no game time; the script's
    // clock still counts them, so its later events (the card's close) come.
    double heldFor = 0;
    while (!quitRequested()) {
        if (opts.frames && stats.frames >= *opts.frames) break;
        if (untilScriptEnds && script.done()) break;
        const bool held = engine.held();
        script.applyDue(engine, timeAfterStep(engine.time, opts.dt) + heldFor, presser);
        if (held) heldFor += std::clamp(opts.dt, 0.0, vl::Time::kMaxDelta);
        engine.step(opts.dt);
        ++stats.frames;
    }
    return stats;
}

}  // namespace vlapp
