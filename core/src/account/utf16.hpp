#pragma once
// Strict conversions between UTF-8 text and UTF-16LE bytes, the encoding credential secrets are
// stored in. Both refuse anything that is not well-formed text (overlong forms, surrogate code
// points in UTF-8, unpaired surrogates or an odd byte count in UTF-16); U+0000 is text like any
// other character.
#include <optional>
#include <string>
#include <string_view>

#include "account/credential_store.hpp"

namespace turnpost {

std::optional<SecretBytes> utf8_to_utf16le(std::string_view text);
std::optional<std::string> utf16le_to_utf8(const SecretBytes& bytes);

}  // namespace turnpost
