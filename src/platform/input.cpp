/*
 * Upper-cases key and button names so that lookups in the held, down and up sets ignore case.
 */
#include "platform/input.hpp"

#include <cctype>

namespace vl {

std::string Input::norm(const std::string& key) {
    std::string k = key;
    for (char& c : k) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return k;
}

bool Input::has(const KeySet& set, std::string_view prefix, std::string_view key) {
    if (set.empty()) return false;
    // Key names are short: upper-cased on the stack, a longer one in a string.
    char buf[64];
    if (prefix.size() + key.size() > sizeof buf) {
        std::string k(prefix);
        k += norm(std::string(key));
        return set.count(k) > 0;
    }
    std::size_t n = 0;
    // The prefix is copied as it stands, so it must already be upper case: "PAD_" and "dpup" give
    // "PAD_DPUP".
    for (char c : prefix) buf[n++] = c;
    for (char c : key) buf[n++] = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The set's transparent comparator accepts a view, so no string is built.
    return set.find(std::string_view(buf, n)) != set.end();
}

bool Input::isPadButton(const std::string& b) {
    const std::string n = norm(b);
    for (std::string_view k : kPadButtons)
        if (k == n) return true;
    return false;
}

}  // namespace vl
