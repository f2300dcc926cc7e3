/*
 * Parses a zip archive's own records straight from a file descriptor. read_directory finds the end
 * record in the file's tail, follows the ZIP64 locator when one sits in front of it, then loads
 * the directory as one block and walks its records into DirectoryEntry values. check_local_header
 * later takes one such entry and compares it with the header at the entry's local offset. File
 * bytes come in through read_at, which checks the range against the file size first, and nothing
 * is kept between calls.
 */
#include "downloads/zip_directory.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace turnpost::downloads {

namespace {

constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kEnd64Signature = 0x06064b50;
constexpr std::uint32_t kLocator64Signature = 0x07064b50;
constexpr std::size_t kLocalSize = 30;
constexpr std::size_t kCentralSize = 46;
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kLocator64Size = 20;
constexpr std::size_t kEnd64Size = 56;
constexpr std::size_t kLongestComment = 0xFFFF;
constexpr std::uint16_t kZip64Extra = 0x0001;
constexpr std::uint16_t kDataDescriptor = 1u << 3;
constexpr std::uint32_t kNo32 = 0xFFFFFFFFu;

const char* const kIoError = "i/o error";
const char* const kInconsistent = "invalid Zip archive: Zip archive inconsistent";
const char* const kDamagedLocalHeader = "invalid Zip archive: damaged local header";

// Little-endian: the loop starts at the highest byte, so the bytes 50 4B 03 04 give 0x04034B50.
// The cast to unsigned char stops bytes from 0x80 up from being sign-extended into the higher
// bits. The caller makes sure that at + bytes stays within b.
std::uint64_t le(const std::string& b, std::size_t at, int bytes) {
    std::uint64_t v = 0;
    for (int k = bytes - 1; k >= 0; --k) v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<std::size_t>(k)]);
    return v;
}
std::uint16_t u16(const std::string& b, std::size_t at) { return static_cast<std::uint16_t>(le(b, at, 2)); }
std::uint32_t u32(const std::string& b, std::size_t at) { return static_cast<std::uint32_t>(le(b, at, 4)); }
std::uint64_t u64(const std::string& b, std::size_t at) { return le(b, at, 8); }

// Exactly `length` bytes at `offset`; none past the end of the file.
Result<std::string> read_at(int fd, std::uint64_t offset, std::uint64_t length, std::uint64_t file_size) {
    // Subtracting, instead of adding offset and length, keeps huge 64-bit values from wrapping
    // past the test. It also bounds the allocation below by the file's size.
    if (offset > file_size || length > file_size - offset) return fail(kInconsistent);
    std::string out(static_cast<std::size_t>(length), '\0');
    std::size_t done = 0;
    while (done < out.size()) {
        // pread leaves the descriptor's file position alone, which matters when a duplicate of the
        // descriptor shares that position. A short read continues at offset + done.
        ssize_t n = ::pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return fail(kIoError);
        done += static_cast<std::size_t>(n);
    }
    return out;
}

Result<std::uint64_t> file_size_of(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return fail(kIoError);
    return static_cast<std::uint64_t>(st.st_size);
}

// The ZIP64 extra field of a record's extra data, or an empty text.
std::string zip64_extra(const std::string& extra) {
    for (std::size_t at = 0; at + 4 <= extra.size();) {
        std::uint16_t id = u16(extra, at);
        std::size_t length = u16(extra, at + 2);
        if (at + 4 + length > extra.size()) break;
        if (id == kZip64Extra) return extra.substr(at + 4, length);
        at += 4 + length;
    }
    return {};
}

// Replaces each 32-bit value that says "see the ZIP64 field" by the field's next 64-bit value.
bool widen(const std::string& field, std::size_t& at, std::uint64_t& value) {
    if (value != kNo32) return true;
    if (at + 8 > field.size()) return false;
    value = u64(field, at);
    at += 8;
    return true;
}

struct DirectoryPlace {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::uint64_t count = 0;
};

// The end record nearest the end of the file whose comment ends with the file, else the last one.
Result<DirectoryPlace> find_directory(int fd, std::uint64_t file_size) {
    if (file_size < kEndSize) return fail(kInconsistent);
    std::uint64_t tail_size = std::min<std::uint64_t>(file_size, kEndSize + kLongestComment);
    auto tail = read_at(fd, file_size - tail_size, tail_size, file_size);
    if (!tail) return std::move(tail).take_error();
    std::size_t found = std::string::npos;
    // Starts at the last place where a whole end record fits and goes down to 0: a tail of 100
    // bytes is tried from 78. The signature may also occur inside a comment, hence the length test
    // below before the search stops.
    for (std::size_t at = tail->size() - kEndSize + 1; at-- > 0;) {
        if (u32(*tail, at) != kEndSignature) continue;
        if (found == std::string::npos) found = at;
        if (at + kEndSize + u16(*tail, at + 20) == tail->size()) {
            found = at;
            break;
        }
    }
    if (found == std::string::npos) return fail(kInconsistent);
    DirectoryPlace place{u32(*tail, found + 16), u32(*tail, found + 12), u16(*tail, found + 10)};
    // found counts from the start of the tail, and this turns it into a file offset. A ZIP64
    // locator, when present, takes up the 20 bytes just before the end record.
    std::uint64_t end_at = file_size - tail_size + found;
    if (end_at < kLocator64Size) return place;
    auto locator = read_at(fd, end_at - kLocator64Size, kLocator64Size, file_size);
    if (!locator) return std::move(locator).take_error();
    if (u32(*locator, 0) != kLocator64Signature) return place;
    // A matching locator makes the ZIP64 record binding: it must be readable and signed, and its
    // offset, size and count replace the 32-bit and 16-bit ones.
    auto end64 = read_at(fd, u64(*locator, 8), kEnd64Size, file_size);
    if (!end64) return std::move(end64).take_error();
    if (u32(*end64, 0) != kEnd64Signature) return fail(kInconsistent);
    return DirectoryPlace{u64(*end64, 48), u64(*end64, 40), u64(*end64, 32)};
}

}  // namespace

Result<std::vector<DirectoryEntry>> read_directory(int fd) {
    auto file_size = file_size_of(fd);
    if (!file_size) return std::move(file_size).take_error();
    auto place = find_directory(fd, *file_size);
    if (!place) return std::move(place).take_error();
    auto directory = read_at(fd, place->offset, place->size, *file_size);
    if (!directory) return std::move(directory).take_error();
    const std::string& d = *directory;
    std::vector<DirectoryEntry> entries;
    std::size_t at = 0;
    for (std::uint64_t i = 0; i < place->count; ++i) {
        // The fixed part must fit before its length fields are read, and the full record before
        // name and extra data are cut out. Since a record takes at least 46 bytes, an inflated
        // count fails here once the directory's bytes run out.
        if (at + kCentralSize > d.size() || u32(d, at) != kCentralSignature) return fail(kInconsistent);
        std::size_t name_length = u16(d, at + 28);
        std::size_t extra_length = u16(d, at + 30);
        std::size_t comment_length = u16(d, at + 32);
        if (at + kCentralSize + name_length + extra_length + comment_length > d.size()) return fail(kInconsistent);
        DirectoryEntry e;
        e.flags = u16(d, at + 8);
        e.compressed = u32(d, at + 20);
        e.size = u32(d, at + 24);
        e.local_offset = u32(d, at + 42);
        e.name = d.substr(at + kCentralSize, name_length);
        std::string field = zip64_extra(d.substr(at + kCentralSize + name_length, extra_length));
        std::size_t f = 0;
        // The order of these calls is the order of the values in the field, which holds just the
        // saturated ones. With size at 0xFFFFFFFF, compressed at 1000 and the local offset at
        // 0xFFFFFFFF, size comes from bytes 0 to 7 and the offset from bytes 8 to 15.
        if (!widen(field, f, e.size) || !widen(field, f, e.compressed) || !widen(field, f, e.local_offset)) {
            return fail(kInconsistent);
        }
        entries.push_back(std::move(e));
        at += kCentralSize + name_length + extra_length + comment_length;
    }
    return entries;
}

Status check_local_header(int fd, const DirectoryEntry& entry) {
    auto file_size = file_size_of(fd);
    if (!file_size) return std::move(file_size).take_error();
    auto head = read_at(fd, entry.local_offset, kLocalSize, *file_size);
    // A header that cannot be read gets the same text as one with a wrong signature. Past this
    // point local_offset + 30 lies within the file, so the addition for the next read cannot wrap.
    if (!head || u32(*head, 0) != kLocalSignature) return fail(kDamagedLocalHeader);
    std::size_t name_length = u16(*head, 26);
    std::size_t extra_length = u16(*head, 28);
    auto rest = read_at(fd, entry.local_offset + kLocalSize, name_length + extra_length, *file_size);
    if (!rest || name_length != entry.name.size() || rest->compare(0, name_length, entry.name) != 0) {
        return fail(kDamagedLocalHeader);
    }
    if (u16(*head, 6) & kDataDescriptor) return {};
    std::uint64_t compressed = u32(*head, 18);
    std::uint64_t size = u32(*head, 22);
    std::string field = zip64_extra(rest->substr(name_length));
    // A local ZIP64 field holds both sizes, the uncompressed one first.
    if (compressed == kNo32 || size == kNo32) {
        if (field.size() < 16) return fail(kDamagedLocalHeader);
        size = u64(field, 0);
        compressed = u64(field, 8);
    }
    if (compressed != entry.compressed || size != entry.size) return fail(kDamagedLocalHeader);
    return {};
}

}  // namespace turnpost::downloads
