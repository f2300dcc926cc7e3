#pragma once
// Small helpers for names read from the game folder.
#include <filesystem>
#include <string_view>

namespace turnpost {

// Whether the last path component's extension (the part after its last full stop; a name that
// starts with its only full stop has none) equals `lower_ext` ignoring ASCII case.
bool extension_is(const std::filesystem::path& path, std::string_view lower_ext);

// Whether a path text holds a NUL byte. The system would read such a path as a shorter one, so it
// names no file or folder here.
bool holds_nul(const std::filesystem::path& path);

// Whether the path is a file or a folder, links followed; any failure counts as no.
bool is_file(const std::filesystem::path& path);
bool is_folder(const std::filesystem::path& path);

}  // namespace turnpost
