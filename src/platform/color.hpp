#pragma once
#include <string>

namespace vl {

// Linear RGBA in 0..1. Scene files write it as [r, g, b, a] or "#rrggbb[aa]".
struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    bool operator==(const Color&) const = default;
    static bool parseHex(const std::string& s, Color& out);
};

}  // namespace vl
