/*
 * Finds one model file of a series and returns it as a small framed reply. The name is checked and
 * lower-cased once, then compared with the loose files of the folder, and only if none matches
 * with the directories of the .dat archives. Nothing is unpacked here: the reply's first byte
 * tells the receiver whether the body is compressed. An empty reply means not found, while a file
 * or entry that was found but cannot be read is an error.
 */
#include "game/series_archive.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "game/file_names.hpp"
#include "game/names.hpp"
#include "platform/fd.hpp"

namespace turnpost {

namespace fs = std::filesystem;

namespace {

// Little-endian: the bytes 01 02 00 00 give 513. The caller makes sure that four bytes exist at
// this position. The casts come before the shifts because a plain byte would be widened to a
// signed int, which a shift by 24 can overflow.
std::uint32_t u32_at(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

bool model_file_name(const std::string& lower) {
    auto ends_with = [&](std::string_view tail) {
        return lower.size() >= tail.size() && lower.compare(lower.size() - tail.size(), tail.size(), tail) == 0;
    };
    return ends_with(".3do") || ends_with(".mip") || lower == "series.def";
}

class File {
public:
    explicit File(const fs::path& path) : fd_(platform::open_for_reading(path)) {}
    bool open() const { return fd_.valid(); }
    int fd() const { return fd_.get(); }

    std::uint64_t length() const {
        struct stat info {};
        // A failed fstat counts as length 0, which leads to an empty window and so to no entry
        // found.
        return ::fstat(fd_.get(), &info) == 0 && info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
    }

    // Reads exactly `count` bytes from `offset`; fails with the system's text, or when the file
    // ends early.
    Result<std::vector<std::uint8_t>> read_at(std::uint64_t offset, std::size_t count) const {
        std::vector<std::uint8_t> bytes(count);
        std::size_t done = 0;
        while (done < count) {
            // One read may return fewer bytes than asked for, so the loop goes on from where the
            // last one stopped.
            ssize_t n = platform::pread_some(fd_.get(), bytes.data() + done, count - done,
                                             static_cast<off_t>(offset + done));
            if (n < 0) return fail(std::strerror(errno));
            if (n == 0) return fail("failed to fill whole buffer");
            done += static_cast<std::size_t>(n);
        }
        return bytes;
    }

private:
    platform::UniqueFd fd_;
};

Result<std::vector<std::uint8_t>> read_whole(const fs::path& path) {
    File file(path);
    if (!file.open()) return fail(std::strerror(errno));
    std::vector<std::uint8_t> bytes;
    std::uint8_t buffer[65536];
    for (;;) {
        ssize_t n = platform::read_some(file.fd(), buffer, sizeof buffer);
        if (n < 0) return fail(std::strerror(errno));
        if (n == 0) break;
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    return bytes;
}

}  // namespace

// The walk starts after the first 10 bytes. In each entry the name's length is at offset 14 and
// the name at 15, and one more byte follows the name. An entry at 10 with an 8-byte name is
// therefore followed by one at 10 + 8 + 16 = 34.
std::optional<ArchiveEntry> find_archive_entry(std::span<const std::uint8_t> window, std::string_view lower_name) {
    const std::uint64_t size = window.size();
    std::uint64_t p = 10;
    std::optional<std::uint64_t> end;
    for (;;) {
        if ((end && p >= *end) || p + 15 > size) return std::nullopt;
        std::uint64_t n = window[p + 14];
        if (p + 15 + n > size) return std::nullopt;
        ArchiveEntry entry;
        entry.flags = window[p + 1];
        entry.unpacked_size = u32_at(window, p + 2);
        entry.stored_size = u32_at(window, p + 6);
        entry.data_offset = u32_at(window, p + 10);
        // The first entry's data offset is taken as the end of the directory, so the walk does not
        // read file bodies as entries. Until it is known, only the window's size limits the walk.
        if (!end) end = entry.data_offset;
        std::string_view raw(reinterpret_cast<const char*>(window.data() + p + 15), n);
        if (unicode_lower(lossy_text(raw)) == lower_name) return entry;
        p += n + 16;
    }
}

std::vector<std::uint8_t> series_entry_reply(bool compressed, std::uint32_t size, std::vector<std::uint8_t> body) {
    std::vector<std::uint8_t> reply;
    reply.reserve(5 + body.size());
    reply.push_back(compressed ? 1 : 0);
    // Lowest byte first: a size of 513 is written as 01 02 00 00.
    for (int shift = 0; shift < 32; shift += 8) reply.push_back(static_cast<std::uint8_t>(size >> shift));
    reply.insert(reply.end(), body.begin(), body.end());
    return reply;
}

Result<std::vector<std::uint8_t>> read_series_entry(const std::string& game_dir, const std::string& mod_name,
                                                    const std::string& name) {
    if (auto ok = check_name(name); !ok) return std::move(ok).take_error();
    const std::string lower_name = unicode_lower(name);
    if (!model_file_name(lower_name)) return fail("Not a model file: " + name);
    if (auto ok = check_name(mod_name); !ok) return std::move(ok).take_error();
    const fs::path folder = fs::path(game_dir) / "series" / mod_name;

    std::vector<fs::path> files;
    // System calls take C strings and would cut the path at a NUL byte, so such a folder is
    // treated as holding nothing.
    if (holds_nul(folder)) return std::vector<std::uint8_t>{};
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return std::vector<std::uint8_t>{};
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        if (is_file(it->path())) files.push_back(it->path());
    }

    for (const auto& path : files) {
        if (unicode_lower(lossy_name(path.filename())) != lower_name) continue;
        auto bytes = read_whole(path);
        if (!bytes) return std::move(bytes).take_error();
        // A loose file larger than 4 GiB cannot be described; its size wraps like any u32.
        auto size = static_cast<std::uint32_t>(bytes->size());
        return series_entry_reply(false, size, std::move(bytes.value()));
    }

    std::vector<fs::path> archives;
    for (const auto& path : files) {
        if (extension_is(path, "dat")) archives.push_back(path);
    }
    // Directory order is unspecified; sorting makes the same archive win each time when several
    // hold the name.
    std::sort(archives.begin(), archives.end(),
              [](const fs::path& a, const fs::path& b) { return a.native() < b.native(); });
    for (const auto& path : archives) {
        File archive(path);
        // An archive that can't be opened or read is passed over, so one bad file does not hide an
        // entry in a later one.
        if (!archive.open()) continue;
        const std::uint64_t length = archive.length();
        auto window = archive.read_at(0, static_cast<std::size_t>(std::min<std::uint64_t>(length, kArchiveDirectoryWindow)));
        if (!window) continue;
        auto entry = find_archive_entry(window.value(), lower_name);
        if (!entry) continue;
        // The sum is made in 64 bits, since two 32-bit fields could wrap to a small number. The
        // test also keeps the buffer allocated by read_at within the archive's size.
        if (std::uint64_t{entry->data_offset} + entry->stored_size > length) {
            return fail(name + ": damaged archive " + lossy_name(path));
        }
        auto body = archive.read_at(entry->data_offset, entry->stored_size);
        if (!body) return std::move(body).take_error();
        // Equal sizes mean the body is sent as uncompressed, even when the flag bit is set.
        bool compressed = entry->stored_size != entry->unpacked_size && (entry->flags & 2) != 0;
        return series_entry_reply(compressed, entry->unpacked_size, std::move(body.value()));
    }
    return std::vector<std::uint8_t>{};
}

}  // namespace turnpost
