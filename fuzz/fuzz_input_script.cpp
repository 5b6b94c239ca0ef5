// Fuzzes the input-script reader. Bad input must end in an
// InputScriptError naming the file and line; a script that parses must
// format back into lines that parse again to the same events.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "app/input_script.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<vlapp::InputEvent> events;
    try {
        events = vlapp::parseInputScript(text, "fuzz.input");
    } catch (const vlapp::InputScriptError&) {
        return 0;
    }
    std::string again;
    for (const auto& e : events) again += vlapp::formatEvent(e) + "\n";
    std::vector<vlapp::InputEvent> back;
    try {
        back = vlapp::parseInputScript(again, "fuzz-again.input");
    } catch (const vlapp::InputScriptError& e) {
        std::fprintf(stderr, "formatted script does not read back: %s\n---\n%s---\n", e.what(),
                     again.c_str());
        __builtin_trap();
    }
    if (back.size() != events.size()) __builtin_trap();
    for (std::size_t i = 0; i < events.size(); ++i)
        if (back[i].kind != events[i].kind || back[i].target != events[i].target ||
            back[i].member != events[i].member)
            __builtin_trap();
    (void)vlapp::InputScript(std::move(events), "fuzz.input").size();
    return 0;
}
