// Fuzzes a scene through its whole life: load it as the game would (the
// game's components and templates from assets/), then run 30 frames, so
// what the loader lets through meets the physics, particles and game
// code. Bad input must end in a logged load error; anything that crashes,
// asserts (Box2D's included), hangs or grows without bound is a finding.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/engine.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    vl::Engine engine(vl::EngineConfig{});
    if (!engine.scenes.loadText(text, "fuzz", "fuzz.json")) return 0;
    engine.run(30, 1.0 / 60.0);
    return 0;
}
