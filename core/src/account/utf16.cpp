/*
 * Converts text between UTF-8 and UTF-16LE one code point at a time, and gives up at the first
 * malformed sequence, so no partial text comes out. One direction decodes with next_scalar and
 * writes 16-bit units through put_unit; the other joins surrogate pairs and writes bytes through
 * put_utf8. The two writers check nothing and rely on the loops to hand them valid values.
 */
#include "account/utf16.hpp"

#include <cstdint>

namespace turnpost {

namespace {

// Decodes one scalar value at `i`, advancing `i`; nothing when the bytes there are not UTF-8.
std::optional<char32_t> next_scalar(std::string_view s, std::size_t& i) {
    auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
    std::uint8_t lead = byte(i);
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    std::size_t extra;
    char32_t value;
    // The smallest value that needs this many bytes. It catches overlong forms: C0 80 decodes to
    // 0, which is below 0x80.
    char32_t minimum;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1, value = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2, value = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3, value = lead & 0x07, minimum = 0x10000;
    } else {
        return std::nullopt;
    }
    // The bytes left include the lead byte, so there must be more of them than extra. With two
    // left, a three-byte form is refused before the loop could read past the end.
    if (s.size() - i <= extra) return std::nullopt;
    for (std::size_t k = 1; k <= extra; ++k) {
        std::uint8_t b = byte(i + k);
        if ((b & 0xC0) != 0x80) return std::nullopt;
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        value = (value << 6) | (b & 0x3F);
    }
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
    i += extra + 1;
    return value;
}

void put_unit(SecretBytes& out, char32_t unit) {
    out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    out.push_back(static_cast<std::uint8_t>(unit >> 8));
}

void put_utf8(std::string& out, char32_t c) {
    auto put = [&](char32_t b) { out.push_back(static_cast<char>(static_cast<std::uint8_t>(b))); };
    if (c < 0x80) {
        put(c);
    } else if (c < 0x800) {
        put(0xC0 | (c >> 6)), put(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        put(0xE0 | (c >> 12)), put(0x80 | ((c >> 6) & 0x3F)), put(0x80 | (c & 0x3F));
    } else {
        put(0xF0 | (c >> 18)), put(0x80 | ((c >> 12) & 0x3F)), put(0x80 | ((c >> 6) & 0x3F)), put(0x80 | (c & 0x3F));
    }
}

}  // namespace

std::optional<SecretBytes> utf8_to_utf16le(std::string_view text) {
    SecretBytes out;
    // Enough for every input: an ASCII byte grows to two bytes, and a four-byte form stays at
    // four.
    out.reserve(text.size() * 2);
    for (std::size_t i = 0; i < text.size();) {
        auto c = next_scalar(text, i);
        if (!c) return std::nullopt;
        if (*c < 0x10000) {
            put_unit(out, *c);
        } else {
            // The 20 bits left are split in two halves of ten. U+1F600 gives v = 0xF600 and the
            // units D83D and DE00.
            char32_t v = *c - 0x10000;
            put_unit(out, 0xD800 | (v >> 10));
            put_unit(out, 0xDC00 | (v & 0x3FF));
        }
    }
    return out;
}

std::optional<std::string> utf16le_to_utf8(const SecretBytes& bytes) {
    if (bytes.size() % 2 != 0) return std::nullopt;
    auto unit = [&](std::size_t k) { return static_cast<char32_t>(bytes[2 * k] | (bytes[2 * k + 1] << 8)); };
    std::size_t units = bytes.size() / 2;
    std::string out;
    out.reserve(units);
    for (std::size_t k = 0; k < units; ++k) {
        char32_t u = unit(k);
        // A low surrogate is valid only behind a high one, and the branch below consumes those, so
        // one met here is unpaired.
        if (u >= 0xDC00 && u <= 0xDFFF) return std::nullopt;
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (k + 1 >= units) return std::nullopt;
            char32_t low = unit(k + 1);
            if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
            u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
            // Steps over the low half, which has already been used.
            ++k;
        }
        put_utf8(out, u);
    }
    return out;
}

}  // namespace turnpost
