/*
 * Unpacks an archive beside its destination and moves the result over once every entry is written.
 * unpack_zip maps each entry name through enclosed_path, adds up the declared sizes and copies the
 * data with one shared buffer. It then renames the staging folder, or calls merge_dir when the
 * destination exists. On failure the staging folder is left for the caller to remove.
 */
#include "downloads/unpack.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <string>
#include <system_error>
#include <vector>

#include "downloads/file_ops.hpp"
#include "downloads/zip_reader.hpp"

namespace turnpost::downloads {

namespace {

constexpr const char* kUnsafePath = "The zip has a file with an unsafe path.";
constexpr const char* kTooMuch = "The zip unpacks to too much.";
constexpr std::size_t kCopyBuffer = 256 * 1024;

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The buffer must not be empty, since a read of 0 bytes is taken as the end of the entry. On an
// early return the file is closed by its destructor and the partial copy stays in staging.
Status copy_entry(ZipEntry& entry, const std::filesystem::path& out_path, std::vector<std::uint8_t>& buffer) {
    auto out = OutFile::create(out_path);
    if (!out) return std::move(out).take_error();
    for (;;) {
        auto got = entry.read(buffer);
        if (!got) return std::move(got).take_error();
        if (*got == 0) break;
        if (auto written = out->write({buffer.data(), *got}); !written) return written;
    }
    return out->close();
}

}  // namespace

// Works on the text alone and never looks at the disk. "a/../b\c.txt" pushes a, drops it again,
// then pushes b and c.txt, giving b/c.txt. "a/../../b" is refused at the second "..", when no
// parts are left.
std::optional<std::filesystem::path> enclosed_path(std::string_view name) {
    if (name.find('\0') != std::string_view::npos) return std::nullopt;
    if (!name.empty() && (name.front() == '/' || name.front() == '\\')) return std::nullopt;  // root or UNC
    if (name.size() >= 2 && is_letter(name[0]) && name[1] == ':') return std::nullopt;       // drive
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    // The bound includes name.size(), so a name ending in a separator gives one last empty part,
    // which is dropped. For "a/" start goes 0, 2, 3, and substr is not called past the end.
    while (start <= name.size()) {
        std::size_t end = name.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = name.size();
        std::string_view part = name.substr(start, end - start);
        if (part == "..") {
            if (parts.empty()) return std::nullopt;
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::filesystem::path path;
    for (auto part : parts) path /= std::string(part);
    return path;
}

Status unpack_zip(const std::filesystem::path& archive, const std::filesystem::path& staging,
                  const std::filesystem::path& destination) {
    // Leftovers of an earlier attempt would otherwise be moved into the destination with the new
    // files.
    remove_tree_quietly(staging);
    if (auto made = create_folders(staging); !made) return made;
    int fd = ::open(archive.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(os_error_text(errno));
    auto reader = ZipReader::open(fd);
    if (!reader) return fail("Not a good zip: " + reader.error());

    std::vector<std::uint8_t> buffer(kCopyBuffer);
    std::uint64_t total = 0;
    std::uint64_t count = reader->count();
    for (std::uint64_t i = 0; i < count; ++i) {
        auto entry = reader->entry(i);
        if (!entry) return std::move(entry).take_error();
        auto relative = enclosed_path(entry->name());
        if (!relative || entry->name_has_nul()) return fail(kUnsafePath);
        // An entry such as "./" resolves to an empty path and means the staging folder itself;
        // joining an empty path would add a trailing separator.
        std::filesystem::path out_path = relative->empty() ? staging : staging / *relative;
        if (entry->is_dir()) {
            if (auto made = create_folders(out_path); !made) return made;
            continue;
        }
        // The sum saturates instead of wrapping, so a huge declared size always counts as too much.
        std::uint64_t size = entry->size();
        total = size > std::numeric_limits<std::uint64_t>::max() - total ? std::numeric_limits<std::uint64_t>::max()
                                                                          : total + size;
        // The declared size is counted before the entry's file is created. Entries of 2 GiB and 1
        // GiB reach the limit exactly and pass; one more byte is refused.
        if (total > kUnpackLimit) return fail(kTooMuch);
        // An archive may list a file without an entry for its folder, so the parents are made
        // here.
        if (auto made = create_folders(out_path.parent_path()); !made) return made;
        if (auto copied = copy_entry(*entry, out_path, buffer); !copied) return copied;
    }

    // A rename cannot replace a folder that has files in it, hence the merge.
    if (path_exists(destination)) return merge_dir(staging, destination);
    return rename_path(staging, destination);
}

// Files found only in the destination are kept. Subfolders are merged by recursion, so their
// emptied originals stay behind in source. An error return leaves the files moved so far in the
// destination.
Status merge_dir(const std::filesystem::path& source, const std::filesystem::path& destination) {
    if (auto made = create_folders(destination); !made) return made;
    std::error_code ec;
    std::filesystem::directory_iterator it(source, ec);
    if (ec) return fail(os_error_text(ec));
    for (std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        std::filesystem::path target = destination / it->path().filename();
        std::error_code dir_ec;
        if (std::filesystem::is_directory(it->path(), dir_ec)) {
            if (auto merged = merge_dir(it->path(), target); !merged) return merged;
            continue;
        }
        // unlink does not remove folders, so a folder standing where a file should go ends the
        // merge with an error and keeps its contents.
        if (path_exists(target)) {
            if (auto removed = delete_file(target); !removed) return removed;
        }
        if (auto moved = rename_path(it->path(), target); !moved) return moved;
    }
    return {};
}

Status run_install_job(std::filesystem::path archive, std::filesystem::path staging, std::filesystem::path destination) {
    return unpack_zip(archive, staging, destination);
}

}  // namespace turnpost::downloads
