/*
 * Feeds bytes piece by piece into an OpenSSL digest context and writes the final digest as hex
 * text, which digest_matches can compare with a given one.
 */
#include "platform/sha256.hpp"

#include <openssl/evp.h>

#include <stdexcept>

namespace turnpost::platform {

Sha256::Sha256() : ctx_(EVP_MD_CTX_new()) {
    // The destructor does not run when a constructor throws, so the context is freed here.
    // EVP_MD_CTX_free accepts null, which lets one branch cover a failed allocation too.
    if (!ctx_ || EVP_DigestInit_ex(ctx_, EVP_sha256(), nullptr) != 1) {
        EVP_MD_CTX_free(ctx_);
        throw std::runtime_error("SHA-256 is not available");
    }
}

Sha256::~Sha256() { EVP_MD_CTX_free(ctx_); }

void Sha256::update(std::span<const std::uint8_t> bytes) {
    if (!bytes.empty()) EVP_DigestUpdate(ctx_, bytes.data(), bytes.size());
}

std::string Sha256::finish_hex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(ctx_, digest, &length);
    static const char* hex = "0123456789abcdef";
    std::string out;
    out.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        // The high half goes first: 0xA7 becomes 'a', then '7'.
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

bool digest_matches(std::string_view computed, std::string_view given) {
    if (computed.size() != given.size()) return false;
    for (std::size_t i = 0; i < computed.size(); ++i) {
        char a = computed[i], b = given[i];
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a + 32);
        if (b >= 'A' && b <= 'Z') b = static_cast<char>(b + 32);
        if (a != b) return false;
    }
    return true;
}

}  // namespace turnpost::platform
