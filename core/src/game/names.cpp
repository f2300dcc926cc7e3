#include "game/names.hpp"

#include <glib.h>

#include <memory>
#include <vector>

namespace turnpost {

namespace {

bool name_char(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    switch (c) {
        case ' ': case '_': case '-': case '.': case '(': case ')': return true;
        default: return false;
    }
}

struct GFreeDeleter {
    void operator()(char* p) const { g_free(p); }
};
using GString_ = std::unique_ptr<char, GFreeDeleter>;

}  // namespace

Status check_name(std::string_view name) {
    bool ok = !name.empty() && name.size() <= 128 && name.find("..") == std::string_view::npos;
    for (std::size_t i = 0; ok && i < name.size(); ++i) ok = name_char(static_cast<unsigned char>(name[i]));
    if (!ok) return fail("Not allowed as a name: " + std::string(name));
    return {};
}

Status check_nr2003_text(std::string_view text) {
    static const char* kRefused = "Name or password has characters NR2003 can't take";
    if (text.size() > 64) return fail(kRefused);
    // Read as scalar values: invalid UTF-8 cannot come from the page (its strings are JSON text),
    // but is refused rather than guessed at.
    const char* end = nullptr;
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), &end)) return fail(kRefused);
    for (const char* p = text.data(); p < text.data() + text.size(); p = g_utf8_next_char(p)) {
        gunichar c = g_utf8_get_char(p);
        if (c <= 31 || c == 34 || (c >= 127 && c <= 159)) return fail(kRefused);
    }
    return {};
}

Result<std::filesystem::path> cars_dir(const std::filesystem::path& game_dir, std::string_view mod_name) {
    std::filesystem::path series = game_dir / "series";
    if (auto ok = check_name(mod_name); !ok) return std::move(ok).take_error();
    return series / std::string(mod_name) / "cars";
}

std::string lossy_text(std::string_view bytes) {
    GString_ valid(g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size())));
    return std::string(valid.get());
}

std::string lossy_name(const std::filesystem::path& path) { return lossy_text(path.native()); }

namespace {

// Characters that letter case passes over (Case_Ignorable): marks, format characters, modifier
// letters and symbols, and the apostrophes and full stops that sit inside words.
bool case_ignorable(gunichar c) {
    switch (g_unichar_type(c)) {
        case G_UNICODE_NON_SPACING_MARK: case G_UNICODE_ENCLOSING_MARK: case G_UNICODE_FORMAT:
        case G_UNICODE_MODIFIER_LETTER: case G_UNICODE_MODIFIER_SYMBOL:
            return true;
        default:
            break;
    }
    switch (c) {
        case 0x27: case 0x2E: case 0x3A: case 0xB7: case 0x387: case 0x55F: case 0x5F4: case 0x2018:
        case 0x2019: case 0x2024: case 0x2027: case 0xFE13: case 0xFE52: case 0xFE55: case 0xFF07:
        case 0xFF0E: case 0xFF1A:
            return true;
        default:
            return false;
    }
}

// Letters with case (Cased): GLib's upper, lower and title case letters, and the few others that
// carry case (ordinal indicators, Roman numerals, circled and squared Latin letters).
bool cased(gunichar c) {
    if (g_unichar_isupper(c) || g_unichar_islower(c) || g_unichar_istitle(c)) return true;
    return c == 0xAA || c == 0xBA || (c >= 0x2160 && c <= 0x217F) || (c >= 0x24B6 && c <= 0x24E9) ||
           (c >= 0x1F130 && c <= 0x1F149) || (c >= 0x1F150 && c <= 0x1F169) || (c >= 0x1F170 && c <= 0x1F189);
}

// Whether the capital sigma at `at` ends a word: a cased letter before it and none after it,
// case-ignorable characters skipped on both sides.
bool final_sigma(const std::vector<gunichar>& chars, std::size_t at) {
    std::size_t i = at;
    while (i > 0 && case_ignorable(chars[i - 1])) --i;
    if (i == 0 || !cased(chars[i - 1])) return false;
    std::size_t j = at + 1;
    while (j < chars.size() && case_ignorable(chars[j])) ++j;
    return j == chars.size() || !cased(chars[j]);
}

void append_utf8(std::string& out, gunichar c) {
    char buffer[6];
    out.append(buffer, static_cast<std::size_t>(g_unichar_to_utf8(c, buffer)));
}

}  // namespace

// GLib's g_utf8_strdown follows the process's locale (a Turkish one lower-cases "I" to a dotless
// "ı"), so the mapping is applied here character by character, the same in every locale: the
// simple mappings, the one unconditional longer mapping (U+0130) and the final sigma rule.
std::string unicode_lower(std::string_view text) {
    const std::string valid = lossy_text(text);
    std::vector<gunichar> chars;
    for (const char* p = valid.data(); p < valid.data() + valid.size(); p = g_utf8_next_char(p)) {
        chars.push_back(g_utf8_get_char(p));
    }
    std::string out;
    out.reserve(valid.size());
    for (std::size_t i = 0; i < chars.size(); ++i) {
        const gunichar c = chars[i];
        if (c < 0x80) {
            out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c));
        } else if (c == 0x130) {  // capital I with dot above: "i" and a combining dot above
            out.push_back('i');
            append_utf8(out, 0x307);
        } else if (c == 0x3A3) {
            append_utf8(out, final_sigma(chars, i) ? 0x3C2 : 0x3C3);
        } else if ((c >= 0x2160 && c <= 0x216F) || (c >= 0x24B6 && c <= 0x24CF)) {
            // Roman numerals and circled letters: capitals that GLib does not file as letters.
            append_utf8(out, c + (c <= 0x216F ? 0x10 : 0x1A));
        } else {
            append_utf8(out, g_unichar_tolower(c));
        }
    }
    return out;
}

}  // namespace turnpost
