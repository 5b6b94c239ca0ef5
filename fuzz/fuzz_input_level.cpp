// Fuzzes input scripts against a real level: 0_0 loads, the script's events
// apply at their times over 30 frames, then whatever is left applies at
// once and two more frames run. Events that fail must be logged and the run
// must go on; a crash, an assert (Box2D's included) or a hang is a finding.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/input_script.hpp"
#include "platform/engine.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<vlapp::InputEvent> events;
    try {
        events = vlapp::parseInputScript(text, "fuzz.input");
    } catch (const vlapp::InputScriptError&) {
        return 0;
    }
    if (events.empty()) return 0;
    vl::Engine engine(vl::EngineConfig{});
    if (!engine.scenes.load("0_0")) __builtin_trap();
    vlapp::InputScript script(std::move(events), "fuzz.input");
    const double dt = 1.0 / 60.0;
    for (int i = 0; i < 30; ++i) {
        script.applyDue(engine, vlapp::timeAfterStep(engine.time, dt), nullptr);
        engine.step(dt);
    }
    script.applyDue(engine, 1e300, nullptr);
    engine.run(2, dt);
    return 0;
}
