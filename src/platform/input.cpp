#include "platform/input.hpp"

#include <cctype>

namespace vl {

std::string Input::norm(const std::string& key) {
    std::string k = key;
    for (char& c : k) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return k;
}

}  // namespace vl
