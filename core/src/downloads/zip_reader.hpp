#pragma once
// A thin reader over libzip: entries in central-directory order, names decoded as the entry
// declares (UTF-8 or code page 437), each entry's local header checked before its data is read,
// and error texts in the forms the installer reports.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "bridge/result.hpp"
#include "downloads/zip_directory.hpp"

struct zip;
struct zip_file;

namespace turnpost::downloads {

class ZipEntry {
public:
    ZipEntry(const ZipEntry&) = delete;
    ZipEntry& operator=(const ZipEntry&) = delete;
    ZipEntry(ZipEntry&& other) noexcept;
    ~ZipEntry();

    const std::string& name() const { return name_; }
    // Whether the stored name holds a NUL byte (the decoded name shows a space in its place).
    bool name_has_nul() const { return name_has_nul_; }
    std::uint64_t size() const { return size_; }  // declared uncompressed size
    bool is_dir() const { return !name_.empty() && (name_.back() == '/' || name_.back() == '\\'); }
    // Reads the next unpacked bytes into `buffer`: their count, 0 at the end (the CRC-32 and the
    // size have then been checked), or an error text.
    Result<std::size_t> read(std::span<std::uint8_t> buffer);

private:
    friend class ZipReader;
    ZipEntry(zip_file* file, std::string name, bool name_has_nul, std::uint64_t size)
        : file_(file), name_(std::move(name)), name_has_nul_(name_has_nul), size_(size) {}
    zip_file* file_;
    std::string name_;
    bool name_has_nul_;
    std::uint64_t size_;
    std::uint64_t produced_ = 0;
};

class ZipReader {
public:
    // Takes ownership of `fd` whatever the outcome.
    static Result<ZipReader> open(int fd);
    ZipReader(ZipReader&& other) noexcept
        : archive_(other.archive_), fd_(other.fd_), directory_(std::move(other.directory_)) {
        other.archive_ = nullptr;
        other.fd_ = -1;
    }
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;
    ~ZipReader();

    std::uint64_t count() const;
    Result<ZipEntry> entry(std::uint64_t index);

private:
    ZipReader(zip* archive, int fd, std::vector<DirectoryEntry> directory)
        : archive_(archive), fd_(fd), directory_(std::move(directory)) {}
    zip* archive_;
    int fd_;  // the archive once more, for reading its records byte by byte
    std::vector<DirectoryEntry> directory_;
};

}  // namespace turnpost::downloads
