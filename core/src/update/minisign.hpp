#pragma once
// Verification of minisign signatures (Ed25519): the prehashed form (BLAKE2b-512 of the file,
// algorithm "ED") and the legacy form (the file itself, algorithm "Ed"), together with the
// signature over the trusted comment.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "bridge/result.hpp"

namespace turnpost {

// Checks `data` against `signature` (Base64 of the whole signature file) and `public_key` (Base64
// of the whole public-key file). Fails with a text saying what is wrong.
Status verify_minisign(const std::vector<std::uint8_t>& data, std::string_view signature, std::string_view public_key);

// Standard Base64 with padding, strictly: no whitespace, no characters outside the alphabet.
std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text);

}  // namespace turnpost
