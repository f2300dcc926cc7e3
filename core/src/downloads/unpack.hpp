#pragma once
// Unpacking a verified content archive into a staging folder and moving it into place.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "bridge/result.hpp"

namespace turnpost::downloads {

// The most that the file entries of one archive may unpack to, in total.
inline constexpr std::uint64_t kUnpackLimit = 3ull * 1024 * 1024 * 1024;

// The path an entry name stands for inside the folder it is unpacked into, or nothing when the
// name is unsafe: a NUL, a leading separator (root or UNC), a drive prefix, or ".." components
// that climb above the folder. Both "/" and "\" separate components; "." components and empty
// ones are dropped and ".." is resolved, so the result is a plain relative path.
std::optional<std::filesystem::path> enclosed_path(std::string_view name);

// Unpacks `archive` into a fresh `staging` folder, then renames it to `destination`, or merges
// it into `destination` when that exists. The destination is touched only after every entry has
// been unpacked.
Status unpack_zip(const std::filesystem::path& archive, const std::filesystem::path& staging,
                  const std::filesystem::path& destination);

// Moves everything in `source` into `destination`, replacing files of the same name.
Status merge_dir(const std::filesystem::path& source, const std::filesystem::path& destination);

// The blocking job of a content install.
Status run_install_job(std::filesystem::path archive, std::filesystem::path staging,
                       std::filesystem::path destination);

}  // namespace turnpost::downloads
