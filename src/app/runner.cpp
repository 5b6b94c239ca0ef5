#include "app/runner.hpp"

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

RunStats runHeadless(const Options& opts, vl::Engine& engine, InputScript& script, ControlPresser* presser) {
    RunStats stats;
    const bool untilScriptEnds = !opts.frames && script.size() > 0;
    while (!quitRequested()) {
        if (opts.frames && stats.frames >= *opts.frames) break;
        if (untilScriptEnds && script.done()) break;
        script.applyDue(engine, timeAfterStep(engine.time, opts.dt), presser);
        engine.step(opts.dt);
        ++stats.frames;
    }
    return stats;
}

}  // namespace vlapp
