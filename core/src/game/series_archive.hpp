#pragma once
// Files of a series, loose in its folder or packed into its .dat archives.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/result.hpp"

namespace turnpost {

// Only this much of an archive's start is read for its directory.
inline constexpr std::size_t kArchiveDirectoryWindow = 1'048'576;

// One entry of an archive's directory.
struct ArchiveEntry {
    std::uint8_t flags = 0;            // bit 1: the body is stored compressed
    std::uint32_t unpacked_size = 0;
    std::uint32_t stored_size = 0;
    std::uint32_t data_offset = 0;     // from the start of the archive
};

// Walks the directory in `window` (the archive's first bytes) for the entry whose lower-cased
// name equals `lower_name`. Every field is read only when it lies inside the window.
std::optional<ArchiveEntry> find_archive_entry(std::span<const std::uint8_t> window, std::string_view lower_name);

// The reply of read_series_entry: empty when not found, else the compressed flag (1 byte), the
// unpacked size (4 bytes, little-endian) and the stored bytes.
std::vector<std::uint8_t> series_entry_reply(bool compressed, std::uint32_t size, std::vector<std::uint8_t> body);

// Finds the model, texture or series.def file `name` of the mod: a loose file in
// <gameDir>/series/<modName> first, then the folder's .dat archives in byte order of their names.
Result<std::vector<std::uint8_t>> read_series_entry(const std::string& game_dir, const std::string& mod_name,
                                                    const std::string& name);

}  // namespace turnpost
