#include "platform/input.hpp"

#include <cctype>

namespace vl {

std::string Input::norm(const std::string& key) {
    std::string k = key;
    for (char& c : k) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return k;
}

bool Input::isPadButton(const std::string& b) {
    const std::string n = norm(b);
    for (std::string_view k : kPadButtons)
        if (k == n) return true;
    return false;
}

}  // namespace vl
