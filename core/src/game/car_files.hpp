#pragma once
// The car files of a mod: reading one, scanning a car folder with digests, and picking one.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bridge/records.hpp"
#include "bridge/result.hpp"
#include "platform/file_dialog.hpp"

namespace turnpost {

inline constexpr std::uint64_t kCarFileLimit = 52'428'800;  // 50 MiB
inline constexpr const char* kCarFileTooBig = "That car file is too big (max 50 MB).";

// The whole file at `path`, which must end in ".car" (any case) and hold at most 50 MiB. At most
// the limit and one byte are read, so a file that grows after its size was checked is still refused.
Result<std::vector<std::uint8_t>> read_car_file(const std::string& path);

// The SHA-256 of a file as 64 lower-case hex digits, read in chunks; fails with the system's text,
// or "Not a regular file" for a device or pipe, which might never end.
Result<std::string> sha256_file(const std::string& path, std::uint64_t* size = nullptr);

// Every ".car" entry of the mod's car folder in listing order, with its size and SHA-256. Several
// files are hashed at once (`parallel` at most; 0 picks one per processor); the answer keeps the
// listing order, and a file that cannot be read fails the scan with the error of the first such
// file in that order. A missing car folder lists nothing.
Result<std::vector<CarFile>> scan_cars(const std::string& game_dir, const std::string& mod_name,
                                       std::size_t parallel = 0);

// The open-file dialog for one car file, starting in the mod's car folder, or the series folder,
// or nowhere in particular.
FileDialogRequest car_file_dialog(const std::string& game_dir, const std::string& mod_name);

// The dialog's answer as the page receives it: the picked path as text, or nothing.
std::optional<std::string> picked_car_file(const std::optional<std::string>& picked);

}  // namespace turnpost
