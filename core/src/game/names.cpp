#include "game/names.hpp"

#include <glib.h>

#include <memory>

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

std::string unicode_lower(std::string_view text) {
    std::string valid = lossy_text(text);
    GString_ lower(g_utf8_strdown(valid.data(), static_cast<gssize>(valid.size())));
    return std::string(lower.get());
}

}  // namespace turnpost
