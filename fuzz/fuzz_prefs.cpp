// Fuzzes the preference file reader. Bad input must end in a
// std::runtime_error; a document that decodes must encode and decode back
// to the same values.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "platform/prefs.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::map<std::string, int> values;
    try {
        values = vl::Prefs::decode(text);
    } catch (const std::runtime_error&) {
        return 0;
    }
    if (vl::Prefs::decode(vl::Prefs::encode(values)) != values) __builtin_trap();
    return 0;
}
