/*
 * Decides whether Windows is set to start the game with administrator rights, by searching the
 * compatibility-layer registry values for the game's program. nr2003_needs_admin turns the folder
 * into a comparable path with layer_path, fetches a hive's text through the probe, and lets
 * layers_mark_admin look for a line about that path. Both sides are lower-cased with
 * unicode_lower, so the comparison is plain equality.
 */
#include "game/admin_check.hpp"

#include <vector>

#include "game/names.hpp"
#include "platform/admin.hpp"
#include "platform/registry.hpp"

namespace turnpost {

namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string_view trim(std::string_view text) {
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

std::vector<std::string_view> words(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && blank(text[i])) ++i;
        std::size_t start = i;
        while (i < text.size() && !blank(text[i])) ++i;
        if (i > start) out.push_back(text.substr(start, i - start));
    }
    return out;
}

}  // namespace

AdminProbe system_admin_probe() {
    return AdminProbe{platform::is_user_an_admin, platform::reg_query, platform::windows_path};
}

std::string layer_path(std::string_view game_dir) {
    std::string path(game_dir);
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    if (path.empty() || path.back() != '\\') path += '\\';
    path += "NR2003.exe";
    std::string lower = unicode_lower(lossy_text(path));
    std::string collapsed;
    // After a backslash is copied, a second one directly behind it is skipped. Two in a row become
    // one, and a run of three leaves two.
    for (std::size_t i = 0; i < lower.size(); ++i) {
        collapsed.push_back(lower[i]);
        if (lower[i] == '\\' && i + 1 < lower.size() && lower[i + 1] == '\\') ++i;
    }
    return collapsed;
}

bool layers_mark_admin(std::string_view reg_output, std::string_view lower_path) {
    // Sits between a value's name and its data, in lower case because it is sought in the
    // lower-cased line. In C:\Games\NR2003.exe    REG_SZ    ~ RUNASADMIN the left part is the
    // path, and the right part splits into ~ and runasadmin.
    static constexpr std::string_view kSeparator = "    reg_sz    ";
    const std::string text = lossy_text(reg_output);
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Moved on before the continue statements below, which would otherwise repeat the same
        // line. After the last line it is text.size() + 1, which ends the loop.
        start = end + 1;

        const std::string lower = unicode_lower(trim(line));
        auto at = lower.find(kSeparator);
        if (at == std::string::npos) continue;
        if (trim(std::string_view(lower).substr(0, at)) != lower_path) continue;
        for (auto word : words(std::string_view(lower).substr(at + kSeparator.size()))) {
            if (word == "runasadmin") return true;
        }
    }
    return false;
}

bool nr2003_needs_admin(const std::string& game_dir, const AdminProbe& probe) {
    if (probe.is_user_an_admin()) return false;
    const std::string path = layer_path(probe.windows_path(game_dir).value_or(game_dir));
    for (const char* hive : {"HKCU", "HKLM"}) {
        auto output = probe.reg_query(std::string(hive) + kLayersKey);
        // A hive whose query gives nothing counts as unmarked, and the search goes on.
        if (output && layers_mark_admin(*output, path)) return true;
    }
    return false;
}

bool nr2003_needs_admin(const std::string& game_dir) { return nr2003_needs_admin(game_dir, system_admin_probe()); }

}  // namespace turnpost
