/*
 * Creates account secrets, hashes them and compares the hashes, using OpenSSL. The API hands out a
 * randomSecret(), stores its sha256Hex() and later checks a presented secret with
 * equalConstantTime().
 */
#include "auth.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>

namespace vlb {

namespace {
std::string hex(const unsigned char* p, std::size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string out(n * 2, '0');
    for (std::size_t i = 0; i < n; ++i) {
        // High half first: 0x2f becomes "2f".
        out[2 * i] = digits[p[i] >> 4];
        out[2 * i + 1] = digits[p[i] & 15];
    }
    return out;
}
}  // namespace

// 32 random bytes give 64 hex digits; if OpenSSL cannot deliver them this throws, so no account
// gets a predictable secret.
std::string randomSecret() {
    unsigned char buf[32];
    if (RAND_bytes(buf, sizeof buf) != 1) throw std::runtime_error("no random bytes");
    return hex(buf, sizeof buf);
}

std::string sha256Hex(const std::string& s) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_Digest(s.data(), s.size(), md, &len, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 failed");
    return hex(md, len);
}

bool equalConstantTime(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;  // sizes are public (both are digests)
    return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace vlb
