#pragma once
// Secrets: random tokens, their SHA-256, constant-time comparison.
#include <string>

namespace vlb {

std::string randomSecret();  // 32 random bytes, hex
std::string sha256Hex(const std::string& s);
bool equalConstantTime(const std::string& a, const std::string& b);

}  // namespace vlb
