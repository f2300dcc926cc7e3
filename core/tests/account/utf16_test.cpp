/*
 * Checks the conversion between UTF-8 text and UTF-16LE bytes in both directions. One table drives
 * the encoder and, for each text it accepts, feeds the expected bytes to the decoder to get the
 * same text back; a second table gives the decoder byte runs that are no valid UTF-16. Both
 * functions answer an optional, and a refusal is an empty one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "account/utf16.hpp"

namespace turnpost {
namespace {

struct EncodeCase {
    const char* name;
    std::string utf8;
    std::optional<SecretBytes> utf16le;
};

TEST(Utf16, EncodesWellFormedTextAndRefusesTheRest) {
    // Units are stored low byte first. The pair for U+1F600 comes from 0x1F600 - 0x10000 = 0xF600:
    // the top ten bits, 0x3D, give 0xD83D and the low ten, 0x200, give 0xDE00, hence the bytes 3D
    // D8 00 DE.
    const std::vector<EncodeCase> cases = {
        {"empty", "", SecretBytes{}},
        {"ascii", "Ab", SecretBytes{'A', 0, 'b', 0}},
        {"nul is a character", std::string("a\0b", 3), SecretBytes{'a', 0, 0, 0, 'b', 0}},
        {"two-byte form", "\xC3\xA9", SecretBytes{0xE9, 0x00}},
        {"three-byte form", "\xE2\x82\xAC", SecretBytes{0xAC, 0x20}},
        {"last before surrogates", "\xED\x9F\xBF", SecretBytes{0xFF, 0xD7}},
        {"astral becomes a pair", "\xF0\x9F\x98\x80", SecretBytes{0x3D, 0xD8, 0x00, 0xDE}},
        {"highest scalar", "\xF4\x8F\xBF\xBF", SecretBytes{0xFF, 0xDB, 0xFF, 0xDF}},
        {"lone continuation", "\x80", std::nullopt},
        {"truncated sequence", "\xE2\x82", std::nullopt},
        {"truncated at the end after text", "ab\xC3", std::nullopt},
        {"overlong slash", "\xC0\xAF", std::nullopt},
        {"overlong three-byte", "\xE0\x80\xAF", std::nullopt},
        {"encoded surrogate", "\xED\xA0\x80", std::nullopt},
        {"above U+10FFFF", "\xF4\x90\x80\x80", std::nullopt},
        {"five-byte lead", "\xF8\x88\x80\x80\x80", std::nullopt},
        {"bad continuation", "\xC3\x28", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(utf8_to_utf16le(c.utf8), c.utf16le);
        // Empty text has a present but empty result, so it makes the round trip too.
        if (c.utf16le) {
            EXPECT_EQ(utf16le_to_utf8(*c.utf16le), c.utf8);
        }
    }
}

TEST(Utf16, RefusesBytesThatAreNotUtf16) {
    const std::vector<std::pair<const char*, SecretBytes>> cases = {
        {"odd byte count", {'a', 0, 'b'}},
        {"lone high surrogate at the end", {'a', 0, 0x3D, 0xD8}},
        {"high surrogate before a plain unit", {0x3D, 0xD8, 'a', 0}},
        {"lone low surrogate", {0x00, 0xDE, 'a', 0}},
        {"two high surrogates", {0x3D, 0xD8, 0x3D, 0xD8}},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(utf16le_to_utf8(bytes), std::nullopt);
    }
}

}  // namespace
}  // namespace turnpost
