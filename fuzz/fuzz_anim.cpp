// Fuzzes the animation controller reader (assets/anims/<name>.json).
// Bad input must end in an AnimError naming the file.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/animation.hpp"
#include "platform/engine.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static vl::Engine* engine = new vl::Engine(vl::EngineConfig{});
    static vl::Animation* anim = engine->subsystem<vl::Animation>();
    if (!anim) __builtin_trap();
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        anim->define("fuzz", text);
        (void)anim->controller("fuzz");
    } catch (const vl::AnimError&) {
    }
    engine->log.clear();
    return 0;
}
