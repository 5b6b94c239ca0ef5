// Fuzzes the sound parameter reader: check the document, and render it when
// it is short (rendering a two-minute clip per input would only slow the
// search down). Bad input must end in a SoundError naming the file.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/synth.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    nlohmann::json doc;
    try {
        doc = nlohmann::json::parse(text, nullptr, true, true);
    } catch (const nlohmann::json::exception&) {  // not JSON (readSoundFile's part)
        return 0;
    }
    try {
        const vl::SoundInfo info = vl::soundInfo(doc, "fuzz.json");
        if (info.duration < 0) __builtin_trap();
        if (info.duration <= 0.5) {
            const auto pcm = vl::synthesize(doc, "fuzz.json");
            // The rendered length is the length soundInfo promised.
            const double secs = static_cast<double>(pcm.size()) / vl::kSynthRate;
            if (secs > info.duration + 0.01 || secs + 0.01 < info.duration) __builtin_trap();
        }
    } catch (const vl::SoundError&) {
    }
    return 0;
}
