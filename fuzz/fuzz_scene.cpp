// Fuzzes the scene and template reader: parse, build every entity, resolve
// references. Input: a scene document, optionally preceded by a template
// document and a line "----"; the template is registered as "fuzz_T", so
// the scene can instantiate it ({"template": "fuzz_T", ...}).
// Bad input must end in a SceneError (or a template error); anything else
// escaping is a finding.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/engine.hpp"
#include "platform/scene_build.hpp"

namespace {
vl::Engine& fuzzEngine() {
    static vl::Engine* e = new vl::Engine(vl::EngineConfig{});
    return *e;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vl::Engine& engine = fuzzEngine();
    std::string text(reinterpret_cast<const char*>(data), size);
    const auto sep = text.find("\n----\n");
    if (sep != std::string::npos) {
        try {
            engine.scenes.templates().define("fuzz_T", text.substr(0, sep));
        } catch (const vl::SceneError&) {
            return 0;
        }
        text = text.substr(sep + 6);
    }
    try {
        vl::SceneBuild build(engine, "fuzz.json");
        build.parse(text);
        while (!build.buildSome(4)) (void)build.fraction();
        auto roots = build.finish();
    } catch (const vl::SceneError&) {
    }
    engine.log.clear();
    return 0;
}
