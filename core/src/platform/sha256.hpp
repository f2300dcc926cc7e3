#pragma once
// Incremental SHA-256 with lower-case hexadecimal output.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

struct evp_md_ctx_st;

namespace turnpost::platform {

class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void update(std::span<const std::uint8_t> bytes);
    // The digest as 64 lower-case hexadecimal digits; the object is spent afterwards.
    std::string finish_hex();

private:
    evp_md_ctx_st* ctx_;
};

// Whether a computed digest equals the one given: same length, ASCII letter case ignored.
bool digest_matches(std::string_view computed, std::string_view given);

}  // namespace turnpost::platform
