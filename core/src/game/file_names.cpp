/*
 * Answers questions about paths without throwing on file-system errors: extension_is works on the
 * name alone, while is_file and is_folder ask the system, after holds_nul has turned away paths it
 * would cut short.
 */
#include "game/file_names.hpp"

#include <string>
#include <system_error>

namespace turnpost {

bool extension_is(const std::filesystem::path& path, std::string_view lower_ext) {
    const std::string name = path.filename().native();
    auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return false;
    std::string_view ext(name.data() + dot + 1, name.size() - dot - 1);
    // Equal lengths keep lower_ext[i] in range. Only the path's side is folded, so lower_ext must
    // be lower-case already: a.CAR matches car.
    if (ext.size() != lower_ext.size()) return false;
    for (std::size_t i = 0; i < ext.size(); ++i) {
        char c = ext[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lower_ext[i]) return false;
    }
    return true;
}

bool holds_nul(const std::filesystem::path& path) { return path.native().find('\0') != std::string::npos; }

bool is_file(const std::filesystem::path& path) {
    if (holds_nul(path)) return false;
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

bool is_folder(const std::filesystem::path& path) {
    if (holds_nul(path)) return false;
    std::error_code ec;
    return std::filesystem::is_directory(path, ec);
}

}  // namespace turnpost
