/*
 * Parses hex colour strings, dividing each pair by 255, so "80" becomes about 0.502.
 */
#include "platform/color.hpp"

#include <cstdlib>

namespace vl {

bool Color::parseHex(const std::string& s, Color& out) {
    if (s.size() != 7 && s.size() != 9) return false;
    if (s[0] != '#') return false;
    // All digits are checked before out is written, so a refused string leaves it unchanged.
    for (std::size_t i = 1; i < s.size(); ++i)
        if (!std::isxdigit(static_cast<unsigned char>(s[i]))) return false;
    auto byte = [&](std::size_t at) {
        return static_cast<float>(std::strtol(s.substr(at, 2).c_str(), nullptr, 16)) / 255.0f;
    };
    out.r = byte(1);
    out.g = byte(3);
    out.b = byte(5);
    out.a = s.size() == 9 ? byte(7) : 1.0f;
    return true;
}

}  // namespace vl
