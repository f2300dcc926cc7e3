#pragma once
// The central directory and the local headers of a zip archive, read from its bytes. libzip gives
// an entry's name only up to a NUL (it turns NULs into spaces) and opens an entry's data without
// looking at the entry's local header, so both are checked here.
#include <cstdint>
#include <string>
#include <vector>

#include "bridge/result.hpp"

namespace turnpost::downloads {

// What the central directory stores for one entry.
struct DirectoryEntry {
    std::string name;  // the stored name's bytes, with their stored length
    std::uint16_t flags = 0;
    std::uint64_t compressed = 0;
    std::uint64_t size = 0;
    std::uint64_t local_offset = 0;
};

// The entries of the archive open on `fd`, in directory order (ZIP64 records included).
Result<std::vector<DirectoryEntry>> read_directory(int fd);

// Refuses an entry whose local header is missing, names another entry, or declares other sizes
// than the central directory (unless the sizes are deferred to a data descriptor).
Status check_local_header(int fd, const DirectoryEntry& entry);

}  // namespace turnpost::downloads
